#pragma once

// The rules between the stored sign-in and the cloud operations: which stored token set counts,
// which token an operation sends, how a new session becomes a signed-in state, and the dashboard
// loaded in one go. Used inside the cloud facade; tests call them directly.

#include "Networking/CloudServiceClient.h"

namespace CloudServiceSession {

// The stored token set, if it is usable at `now`. Never throws; may delete the item:
// - a keychain read error gives none and keeps the item;
// - an item that does not decode is deleted;
// - a set whose two expiries are both at or before its issue time never expires: it is returned
//   with both expiries at the distant future (the item is not rewritten);
// - otherwise a set whose refresh expiry is at or before `now` is deleted; an expired access
//   token alone does not matter (no refresh is ever made: the cloud's answer decides).
// Deletion failures are ignored.
std::optional<CloudTokenSet> loadStoredTokenSet(const AuthSessionStore& store, const QDateTime& now);

using SessionMaker = std::function<QCoro::Task<CloudAuthSession>(QString userId, CloudAuthProvider provider,
                                                                  CancellationToken token)>;

// The access token an operation for `context` sends, in this order: the stored set when it belongs
// to the context's user (exact text equality); else the context's token when not empty; else a
// bootstrap session made by `createSession` for the context's user and provider. That session's
// token set is stored, unless the store holds a usable sign-in of another user or could not be
// read: a call for one user never signs another out. Failing to store it is ignored.
QCoro::Task<QString> resolveAuthenticatedAccessToken(CloudDashboardContext context,
                                                     std::optional<AuthSessionStore> authSessionStore,
                                                     SessionMaker createSession, QDateTime now,
                                                     CancellationToken token);

// A client sending the resolved token; bootstrap sessions are created with a tokenless client
// (POST "v1/auth/sessions").
QCoro::Task<CloudAPIClient> makeAuthenticatedAPI(CloudDashboardContext context,
                                                 std::optional<AuthSessionStore> authSessionStore,
                                                 CloudServiceClient::Dependencies dependencies,
                                                 CancellationToken token);

// A new session becomes the signed-in state: its token set is stored (replacing any earlier one;
// a failure here is the sign-in's failure and nothing is requested), then the profile and the
// dashboard are loaded with its token. The result's context is the session's user, token and
// provider with the subscription's tier (the given tier when there is none). A failure after the
// save leaves the saved set stored.
QCoro::Task<CloudAuthBootstrapResult> bootstrapResult(CloudDashboardContext context, CloudAuthSession session,
                                                      AuthSessionStore authSessionStore,
                                                      CloudServiceClient::Dependencies dependencies,
                                                      CancellationToken token);

// The steps of a sign-in from a bare access token, replaceable for tests.
struct AccessTokenBootstrapSteps {
    std::function<CloudAPIClient(const CloudDashboardContext&)> apiFactory;
    std::function<QCoro::Task<CloudAuthProfile>(CloudAPIClient, CancellationToken)> loadProfile;
    std::function<QCoro::Task<CloudDashboardSnapshot>(CloudDashboardContext, CloudAPIClient, CancellationToken)>
        loadDashboard;

    // A client with the context's base URL and token, its profile request, the dashboard loader.
    static AccessTokenBootstrapSteps defaults(QNetworkAccessManager* network = nullptr);
};

// None when the context has no token (or an empty one), without a request. Otherwise the profile
// names the user and the dashboard is loaded for it; nothing is written to the keychain.
QCoro::Task<std::optional<CloudAuthBootstrapResult>> bootstrapResultFromAccessToken(CloudDashboardContext context,
                                                                                     AccessTokenBootstrapSteps steps,
                                                                                     CancellationToken token);

// The account dashboard in one go: health, plans, usage (tier always, then the budget when the
// context has one), catalog, servers, cabinet and the subscription, all seven at once through
// `api`. A failed subscription request leaves it absent. The others' results are taken in the
// order health, plans, usage, catalog, servers, cabinet; the first failure in that order fails the
// load once the requests before it have finished, and the requests still running are aborted and
// waited for. Nothing outlives the call.
QCoro::Task<CloudDashboardSnapshot> loadDashboard(CloudDashboardContext context, CloudAPIClient api,
                                                  CancellationToken token);

} // namespace CloudServiceSession
