#pragma once

#include "Models/AttachedFile.h"
#include "Models/OCFileContent.h"
#include "Models/OCFileNode.h"
#include "Models/OCMessage.h"
#include "Models/OCPermissionRequest.h"
#include "Models/OCQuestionRequest.h"
#include "Models/OCSession.h"
#include "Models/OCSessionStatus.h"
#include "Models/OpenCodePromptModel.h"
#include "Models/SidecarRuntimeDescriptor.h"
#include "Sidecar/SidecarAPIError.h"
#include "Async/CancellationToken.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

// The running engine's REST API: one request per call against the descriptor's loopback address,
// with its Authorization value and, when a project folder is given and not empty, the folder in
// the "x-opencode-directory" header (percent-encoded, as the engine decodes it).
//
// Every call throws SidecarAPIError (a status outside 200-299 as httpError with the status, a
// transport failure, an id that cannot be sent) or json::DecodingError for a body that
// does not decode; nothing partial is returned. A body shorter than its Content-Length, or one
// that is not JSON at all where JSON is due, did not arrive whole (Qt may finish a cut body as a
// success): it fails as a transport failure, never as "no items". Well-formed JSON of the wrong
// shape stays a decoding error. Cancelling `token` aborts the request and throws
// CancellationError: nothing is delivered after it. Ids become exactly one percent-encoded path
// segment. Redirects are never followed, so the Basic credentials stay with the engine.
//
// Coroutines: every argument is taken by value, so a call may outlive what it was given.
namespace SidecarAPI {

inline constexpr char directoryHeader[] = "x-opencode-directory";

QCoro::Task<OCSession> createSession(SidecarRuntimeDescriptor descriptor, std::optional<QString> directory,
                                     CancellationToken token);

// The engine's sessions of the folder, in the engine's order; at most `limit`.
QCoro::Task<std::vector<OCSession>> listSessions(SidecarRuntimeDescriptor descriptor,
                                                 std::optional<QString> directory, int limit,
                                                 CancellationToken token);

QCoro::Task<> deleteSession(SidecarRuntimeDescriptor descriptor, QString sessionID, std::optional<QString> directory,
                            CancellationToken token);

// Posts the prompt and returns once the engine has taken it; the answer comes on the event stream.
QCoro::Task<> sendPromptAsync(SidecarRuntimeDescriptor descriptor, QString sessionID, QString text,
                              std::vector<AttachedFile> files, std::optional<QString> directory,
                              OpenCodePromptModel model, CancellationToken token);

// The session's messages, oldest first. A long chat's answer runs to megabytes: it is decoded off the
// main thread.
QCoro::Task<std::vector<OCMessage>> loadMessages(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                                 std::optional<QString> directory, CancellationToken token);
// The session's last `count` messages (count > 0), oldest first: the engine pages its list from the end.
QCoro::Task<std::vector<OCMessage>> loadLatestMessages(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                                       int count, std::optional<QString> directory,
                                                       CancellationToken token);

// Session id to status; sessions without an entry have no status.
QCoro::Task<std::map<QString, OCSessionStatus>> listSessionStatuses(SidecarRuntimeDescriptor descriptor,
                                                                    std::optional<QString> directory,
                                                                    CancellationToken token);

QCoro::Task<> abortSession(SidecarRuntimeDescriptor descriptor, QString sessionID, std::optional<QString> directory,
                           CancellationToken token);

// The pending questions of the folder's sessions. Any JSON body is read (see parseQuestionList).
QCoro::Task<std::vector<OCQuestionRequest>> listQuestions(SidecarRuntimeDescriptor descriptor,
                                                          std::optional<QString> directory,
                                                          CancellationToken token);

// The pending permission requests of the folder's sessions. An element that is not an object, or
// has no text "id" and "sessionID", is skipped; a body that is not an array gives none.
QCoro::Task<std::vector<OCPermissionRequest>> listPermissions(SidecarRuntimeDescriptor descriptor,
                                                              std::optional<QString> directory,
                                                              CancellationToken token);

// One list of chosen labels per question, in the questions' order.
QCoro::Task<> replyQuestion(SidecarRuntimeDescriptor descriptor, QString requestID,
                            std::vector<std::vector<QString>> answers, std::optional<QString> directory,
                            CancellationToken token);

QCoro::Task<> replyPermission(SidecarRuntimeDescriptor descriptor, QString requestID, OCPermissionReply reply,
                              std::optional<QString> directory, CancellationToken token);

// One folder of the project; `path` is relative to the project ("" for its root).
QCoro::Task<std::vector<OCFileNode>> listFiles(SidecarRuntimeDescriptor descriptor, QString path,
                                               std::optional<QString> directory, CancellationToken token);

QCoro::Task<OCFileContent> readFileContent(SidecarRuntimeDescriptor descriptor, QString path,
                                           std::optional<QString> directory, CancellationToken token);

// The JSON body of a prompt: {"agent":"build","model":{...},"parts":[...]}. Images and PDFs go as
// file parts with data URLs (an unreadable one is left out); every other attachment goes by its
// path, listed after the text, for the engine to open itself. The text part comes last and only
// when there is text.
QByteArray promptRequestBody(const QString& text, const std::vector<AttachedFile>& files,
                             const OpenCodePromptModel& model);

// Reads the engine's question list by hand and tolerantly: a value that is not an array gives
// no questions; an element without a text "id", a text "sessionID" and an array "questions" is
// skipped; missing texts become "", a missing "multiple" false and a missing "custom" absent.
std::vector<OCQuestionRequest> parseQuestionList(const QJsonValue& list);
std::vector<OCPermissionRequest> parsePermissionList(const QJsonValue& list);

} // namespace SidecarAPI
