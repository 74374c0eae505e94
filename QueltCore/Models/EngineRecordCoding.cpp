// The JSON coding of the engine's records and of the app's own (launch settings, stored tokens),
// compiled once here for every unit that reads or writes them (see QUELT_JSON_EXTERN_RECORD).

#include "CloudTokenSet.h"
#include "OCDiagnostic.h"
#include "OCError.h"
#include "OCFileContent.h"
#include "OCFileNode.h"
#include "OCMessage.h"
#include "OCMessageInfo.h"
#include "OCMessagePart.h"
#include "OCPatchFile.h"
#include "OCQuestion.h"
#include "OCSession.h"
#include "OCSessionStatus.h"
#include "OCTime.h"
#include "OCTodo.h"
#include "OCTokens.h"
#include "OCToolInput.h"
#include "OCToolMetadata.h"
#include "OCToolState.h"
#include "OCToolTime.h"
#include "SidecarHealthResponse.h"
#include "SidecarHealthSnapshot.h"
#include "SidecarLaunchConfiguration.h"
#include "SidecarRuntimeDescriptor.h"

// Each line compiles, in this unit only, the JSON coding of one record whose header declares it
// with QUELT_JSON_EXTERN_RECORD, as CloudTokenSet.h does; a record declared that way needs its
// line in some unit.
QUELT_JSON_RECORD(CloudTokenSet);
// Nested records get lines of their own, as the diagnostic's position and range do here beside
// OCDiagnostic.
QUELT_JSON_RECORD(OCDiagnosticPosition);
QUELT_JSON_RECORD(OCDiagnosticRange);
QUELT_JSON_RECORD(OCDiagnostic);
QUELT_JSON_RECORD(OCError);
QUELT_JSON_RECORD(OCFileContent);
QUELT_JSON_RECORD(OCFileNode);
QUELT_JSON_RECORD(OCMessage);
QUELT_JSON_RECORD(OCMessageInfo);
QUELT_JSON_RECORD(OCMessagePart);
QUELT_JSON_RECORD(OCPatchFile);
QUELT_JSON_RECORD(OCQuestionOption);
QUELT_JSON_RECORD(OCQuestion);
QUELT_JSON_RECORD(OCSession);
QUELT_JSON_RECORD(OCSessionStatus);
QUELT_JSON_RECORD(OCTime);
QUELT_JSON_RECORD(OCTodo);
QUELT_JSON_RECORD(OCTokens);
QUELT_JSON_RECORD(OCToolInput);
QUELT_JSON_RECORD(OCToolMetadata);
QUELT_JSON_RECORD(OCToolState);
QUELT_JSON_RECORD(OCToolTime);
// The sidecar's records: its health answer and snapshot, launch settings and runtime descriptor.
QUELT_JSON_RECORD(SidecarHealthResponse);
QUELT_JSON_RECORD(SidecarHealthSnapshot);
QUELT_JSON_RECORD(SidecarLaunchConfiguration);
QUELT_JSON_RECORD(SidecarRuntimeDescriptor);
