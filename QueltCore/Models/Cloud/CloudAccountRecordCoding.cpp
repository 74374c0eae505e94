// The JSON coding of the cloud account's records (sign-in, plans and usage, keys, sync), compiled
// once here for every unit that reads or writes them (see QUELT_JSON_EXTERN_RECORD).

#include "BillingModels.h"
#include "CabinetModels.h"
#include "CloudAuthModels.h"
#include "CloudDashboard.h"
#include "CloudEndpointTypes+CodeWorkspaces.h"
#include "CloudEndpointTypes+ProviderKeys.h"
#include "CloudEndpointTypes+Sync.h"
#include "CloudServiceResults.h"

// The plan, usage, subscription and payment records come first, because the cabinet records below
// contain `UsageSummary` and `PaymentHistoryEntry`.
QUELT_JSON_RECORD(PlanDefinition);
QUELT_JSON_RECORD(PlansEnvelope);
QUELT_JSON_RECORD(UsageSummary);
QUELT_JSON_RECORD(UsageEnvelope);
QUELT_JSON_RECORD(Subscription);
QUELT_JSON_RECORD(PaymentHistoryEntry);
// Each record here pairs with the `QUELT_JSON_EXTERN_RECORD` line at the end of `CabinetModels.h`.
QUELT_JSON_RECORD(CabinetDailyPoint);
QUELT_JSON_RECORD(CabinetForecast);
QUELT_JSON_RECORD(CabinetUsage);
QUELT_JSON_RECORD(CabinetServer);
QUELT_JSON_RECORD(CabinetSnapshot);
QUELT_JSON_RECORD(CloudHealthResponse);
// The coding covers only the session's eight keys. `tokenSet()` computes expiries from it and adds
// nothing to the JSON.
QUELT_JSON_RECORD(CloudAuthSession);
QUELT_JSON_RECORD(CloudMagicLinkChallenge);
QUELT_JSON_RECORD(CloudPolicyConsent);
QUELT_JSON_RECORD(CloudAuthProfile);
QUELT_JSON_RECORD(CloudPasswordState);
QUELT_JSON_RECORD(CloudAccountDeletionResponse);
QUELT_JSON_RECORD(CloudDashboardContext);
QUELT_JSON_RECORD(CloudDashboardSnapshot);
QUELT_JSON_RECORD(CloudCodeWorkspace);
// The provider-key records from the key endpoints, followed by the spend records.
QUELT_JSON_RECORD(ProviderKeyEntry);
QUELT_JSON_RECORD(ProviderKeyStateResponse);
QUELT_JSON_RECORD(ProviderKeyRevealEntry);
QUELT_JSON_RECORD(ProviderKeyRevealResponse);
QUELT_JSON_RECORD(ProviderKeyMutationResult);
QUELT_JSON_RECORD(ProviderSpendSummaryRow);
QUELT_JSON_RECORD(ProviderSpendEntryRow);
QUELT_JSON_RECORD(ProviderSpendResponse);
// The sync records, pushes and responses, for both sessions and messages.
QUELT_JSON_RECORD(SyncSessionsPush);
QUELT_JSON_RECORD(SyncCountResponse);
QUELT_JSON_RECORD(SyncSessionsResponse);
QUELT_JSON_RECORD(SyncMessagesPush);
QUELT_JSON_RECORD(SyncMessagesCountResponse);
QUELT_JSON_RECORD(SyncMessagesResponse);
QUELT_JSON_RECORD(CloudAuthBootstrapResult);
QUELT_JSON_RECORD(CloudCatalogActionResult);
