/*
 * Declares the aliases and operations that the facade's sources share: the common authentication
 * opening, a time-text helper, and then the operations grouped by area. Where their bodies are
 * shown, the operations returning a Snapshot make their change and then reload the whole dashboard
 * through the same authenticated client, so callers get the new state in one result.
 * streamPreviewDeploy is a plain function, not a coroutine. It takes references because it uses
 * them only before it returns a stream, and the reading of that stream goes on in a separate
 * coroutine.
 */
#pragma once

// The live operations of the cloud facade, one free coroutine each, taking everything by value so
// that nothing they use dangles while they wait. CloudServiceClient::live() binds them to its
// dependencies. Shared by the facade's sources only.

#include "Networking/CloudServiceClient.h"

namespace cloud_service_operations {

using Deps = CloudServiceClient::Dependencies;
using Context = CloudDashboardContext;
using Snapshot = CloudDashboardSnapshot;

// The common opening of every operation acting for the user.
QCoro::Task<CloudAPIClient> authenticatedAPI(const Deps& deps, const Context& context, CancellationToken token);

// The current time as whole seconds since 1970 (toward zero), in decimal.
QString secondsText(const Deps& deps);

// ---- session --------------------------------------------------------------------------------
Context makeDefaultContext(Deps deps);
// Authenticates as the context's user, then loads the dashboard with that client. Resolving the
// token may create a session and save it in the token store.
QCoro::Task<Snapshot> loadDashboard(Deps deps, Context context, CancellationToken token);
// Gives nothing when no sign-in can be restored. It also gives nothing when the cloud answers 401
// for the stored sign-in, and in that case the stored sign-in is cleared as well. Other failures
// reach the caller.
QCoro::Task<std::optional<CloudAuthBootstrapResult>> restoreSession(Deps deps, CancellationToken token);

// ---- sign-in and password ---------------------------------------------------------------------
QCoro::Task<CloudMagicLinkChallenge> requestMagicLink(Deps deps, Context context, QString email,
                                                      std::optional<CloudPolicyConsent> consent,
                                                      CancellationToken token);
QCoro::Task<CloudMagicLinkChallenge> resendMagicLink(Deps deps, Context context, QString email,
                                                     std::optional<CloudPolicyConsent> consent,
                                                     CancellationToken token);
QCoro::Task<CloudAuthBootstrapResult> completeMagicLink(Deps deps, Context context, QString magicLinkToken,
                                                        CancellationToken token);
QCoro::Task<CloudAuthBootstrapResult> signInWithPassword(Deps deps, Context context, QString email, QString password,
                                                         CancellationToken token);
QCoro::Task<CloudPasswordState> setPassword(Deps deps, Context context, QString password,
                                            std::optional<QString> currentPassword, CancellationToken token);
QCoro::Task<CloudPasswordState> removePassword(Deps deps, Context context, QString currentPassword,
                                               CancellationToken token);
void signOut(const Deps& deps);
QCoro::Task<CloudAuthBootstrapResult> signInWithMagicLink(Deps deps, Context context, QString email,
                                                          CancellationToken token);

// ---- servers, deploys, previews ---------------------------------------------------------------
QCoro::Task<Snapshot> createDemoServer(Deps deps, Context context, CancellationToken token);
// Throws a not-deleted error naming serverId when the cloud reports the server was not deleted;
// otherwise returns the reloaded dashboard.
QCoro::Task<Snapshot> deleteServer(Deps deps, Context context, QString serverId, CancellationToken token);
// Needs at least one server; without one it throws noServersAvailable for a deploy run.
QCoro::Task<Snapshot> runDemoDeploy(Deps deps, Context context, CancellationToken token);
// Returns the run the cloud starts for the request, without reloading the dashboard.
QCoro::Task<PreviewDeployRun> startPreviewDeploy(Deps deps, Context context, PreviewDeployRequest request,
                                                 CancellationToken token);
// Reads the current state of one run by its id.
QCoro::Task<PreviewDeployRun> previewDeployRun(Deps deps, Context context, QString runId, CancellationToken token);
// Returns at once. A failure to build the request, a decoding error or a source error ends the
// stream with that error instead of throwing. Ending the stream cancels its network read.
AsyncStream<PreviewDeployEvent> streamPreviewDeploy(const Deps& deps, const Context& context, const QString& runId,
                                                    CancellationToken token);

// ---- catalog and inference ----------------------------------------------------------------------
QCoro::Task<Snapshot> createDemoCatalogEntry(Deps deps, Context context, CancellationToken token);
// Throws a not-deleted error naming entryId when the cloud reports the entry was not deleted.
QCoro::Task<Snapshot> deleteCatalogEntry(Deps deps, Context context, QString entryId, CancellationToken token);
QCoro::Task<CatalogStatusPanel> loadCatalogStatus(Deps deps, Context context, QString entryId,
                                                  CancellationToken token);
// Returns the action's status panel and deleted flag, together with a reloaded dashboard and a
// message naming the requested action.
QCoro::Task<CloudCatalogActionResult> runCatalogAction(Deps deps, Context context, QString entryId,
                                                       CatalogActionKind action, CancellationToken token);
// Sends the prompt under the context's user and tier, with a fixed output limit.
QCoro::Task<InferenceResponse> sendChatPrompt(Deps deps, Context context, QString prompt, CancellationToken token);

// ---- sync, relay, share links ---------------------------------------------------------------------
QCoro::Task<> syncToCloud(Deps deps, Context context, std::vector<OCSession> sessions,
                          std::map<QString, std::vector<OCMessage>> messages, CancellationToken token);
QCoro::Task<std::vector<OCSession>> pullSyncedSessions(Deps deps, Context context, std::optional<double> since,
                                                       CancellationToken token);
QCoro::Task<SyncMessagesResponse> pullSyncedMessages(Deps deps, Context context, QString sessionId, qint64 cursor,
                                                     CancellationToken token);
QCoro::Task<std::vector<DiscoveredMac>> discoverMacs(Deps deps, Context context, CancellationToken token);
QCoro::Task<RelayRegisterResult> relayRegister(Deps deps, Context context, QString sessionId,
                                               std::optional<QString> sessionTitle, std::optional<QString> projectName,
                                               CancellationToken token);
QCoro::Task<RelayAttachResult> connectRelay(Deps deps, Context context, QString sessionId, CancellationToken token);
QCoro::Task<SessionShare> shareSession(Deps deps, Context context, QString sessionId, CancellationToken token);
QCoro::Task<ShareJoinResult> joinShare(Deps deps, Context context, QString shareToken, CancellationToken token);

} // namespace cloud_service_operations
