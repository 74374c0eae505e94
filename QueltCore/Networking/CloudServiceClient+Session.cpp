/*
 * Turns stored or fresh credentials into an authenticated API client and into the sign-in result
 * the app starts from. readStoredTokenSet drops stored items that cannot be decoded or have
 * expired, and it marks a store that could not be read, so callers can tell an empty store from an
 * unreadable one. Access tokens are chosen in a fixed order: the stored set when it belongs to the
 * context's user, then a non-empty token in the context, then a newly created session. Both
 * bootstrap paths fetch the profile, load the dashboard with the new context, and take the billing
 * tier from the subscription when there is one.
 */
#include "CloudServiceClient+Session.h"

#include "Models/ReferenceDate.h"
#include "Security/KeychainClientError.h"

namespace CloudServiceSession {

namespace {

// Used where a failed clear only leaves a stale item behind.
void clearQuietly(const AuthSessionStore& store)
{
    try {
        store.clear();
    } catch (...) {
        // The item stays; it is read (and dropped) again next time.
    }
}

struct StoredTokenRead {
    std::optional<CloudTokenSet> tokenSet;
    bool unreadable = false; // the keychain failed: whatever the item holds is unknown and kept
};

// An item that cannot be decoded is cleared and nothing is returned. Any other load failure
// returns nothing, marks the read unreadable and leaves the item in place. A missing item also
// returns nothing. Only the refresh expiry is compared with now, so a set whose access token has
// expired is still returned.
StoredTokenRead readStoredTokenSet(const AuthSessionStore& store, const QDateTime& now)
{
    std::optional<CloudTokenSet> stored;
    try {
        stored = store.load();
    } catch (const json::DecodingError&) {
        clearQuietly(store);
        return {};
    } catch (...) {
        return {std::nullopt, true};
    }
    if (!stored)
        return {};
    // A set whose two expiries are both at or before its issue time is treated as never expiring,
    // not as expired. For example, a set issued at T with both expiries at T never expires.
    if (stored->accessTokenExpiresAt <= stored->issuedAt && stored->refreshTokenExpiresAt <= stored->issuedAt) {
        stored->accessTokenExpiresAt = referenceDate::distantFuture();
        stored->refreshTokenExpiresAt = referenceDate::distantFuture();
        return {stored, false};
    }
    if (stored->refreshTokenExpiresAt > now)
        return {stored, false};
    // A refresh expiry at or before now means the sign-in is over, so the item is removed.
    clearQuietly(store);
    return {};
}

QString signInMessage(CloudAuthProvider provider, const QString& userId)
{
    // Any provider other than password gets the magic-link wording.
    const QString prefix = provider == CloudAuthProvider::password ? QStringLiteral("Signed in with password for ")
                                                                   : QStringLiteral("Signed in with magic link for ");
    return prefix + userId + QStringLiteral(".");
}

BillingTier tierOf(const CloudDashboardSnapshot& snapshot, BillingTier fallback)
{
    return snapshot.subscription ? snapshot.subscription->tier : fallback;
}

} // namespace

// The unreadable flag is dropped, so a failed read and an empty store look the same here. Reading
// can still clear an item that cannot be decoded or has expired.
std::optional<CloudTokenSet> loadStoredTokenSet(const AuthSessionStore& store, const QDateTime& now)
{
    return readStoredTokenSet(store, now).tokenSet;
}

QCoro::Task<QString> resolveAuthenticatedAccessToken(CloudDashboardContext context,
                                                     std::optional<AuthSessionStore> authSessionStore,
                                                     SessionMaker createSession, QDateTime now,
                                                     CancellationToken token)
{
    StoredTokenRead stored;
    if (authSessionStore) {
        stored = readStoredTokenSet(*authSessionStore, now);
        // A stored set for a different user is not used here, and it is also not replaced below.
        if (stored.tokenSet && stored.tokenSet->userID == context.userID)
            co_return stored.tokenSet->accessToken;
    }
    if (context.accessToken && !context.accessToken->isEmpty())
        co_return *context.accessToken;

    const CloudAuthSession session = co_await createSession(context.userID, context.bootstrapProvider, token);
    // Another user's sign-in (or one that could not be read) stays: this session serves the call.
    if (authSessionStore && !stored.tokenSet && !stored.unreadable) {
        try {
            authSessionStore->save(session.tokenSet());
        } catch (...) {
            // The token is still good for this call.
        }
    }
    co_return session.accessToken;
}

QCoro::Task<CloudAPIClient> makeAuthenticatedAPI(CloudDashboardContext context,
                                                 std::optional<AuthSessionStore> authSessionStore,
                                                 CloudServiceClient::Dependencies dependencies,
                                                 CancellationToken token)
{
    // Session creation goes through a client without a token, and the lambda captures its own copy
    // of that client.
    const CloudAPIClient anonymous = dependencies.client(context.baseURL);
    SessionMaker createSession = [anonymous](QString userId, CloudAuthProvider provider, CancellationToken t) {
        return anonymous.createSession(std::move(userId), provider, std::move(t));
    };
    const QDateTime now = dependencies.now();
    const QString accessToken = co_await resolveAuthenticatedAccessToken(context, std::move(authSessionStore),
                                                                         std::move(createSession), now, token);
    co_return dependencies.client(context.baseURL, accessToken);
}

QCoro::Task<CloudAuthBootstrapResult> bootstrapResult(CloudDashboardContext context, CloudAuthSession session,
                                                      AuthSessionStore authSessionStore,
                                                      CloudServiceClient::Dependencies dependencies,
                                                      CancellationToken token)
{
    // The save comes first and has no catch: if the store refuses the tokens, the call fails
    // before any network request.
    authSessionStore.save(session.tokenSet());
    const CloudAPIClient api = dependencies.client(context.baseURL, session.accessToken);
    CloudAuthProfile profile = co_await api.profile(token);

    // The new context carries the session's user, token and provider, so the dashboard load and
    // later calls act as that user.
    CloudDashboardContext sessionContext = context;
    sessionContext.userID = session.userId;
    sessionContext.accessToken = session.accessToken;
    sessionContext.bootstrapProvider = session.provider;
    CloudDashboardSnapshot snapshot = co_await loadDashboard(sessionContext, api, token);

    CloudAuthBootstrapResult result;
    result.context = sessionContext;
    // The tier comes from the loaded subscription; without one it stays the caller's context tier.
    result.context.tier = tierOf(snapshot, context.tier);
    result.snapshot = std::move(snapshot);
    result.message = signInMessage(session.provider, session.userId);
    result.profile = std::move(profile);
    co_return result;
}

// The returned steps keep the raw network pointer, so the manager must outlive them.
AccessTokenBootstrapSteps AccessTokenBootstrapSteps::defaults(QNetworkAccessManager* network)
{
    return AccessTokenBootstrapSteps{
        [network](const CloudDashboardContext& context) {
            return CloudAPIClient(context.baseURL, context.accessToken, network);
        },
        [](CloudAPIClient api, CancellationToken token) { return api.profile(std::move(token)); },
        [](CloudDashboardContext context, CloudAPIClient api, CancellationToken token) {
            return CloudServiceSession::loadDashboard(std::move(context), std::move(api), std::move(token));
        },
    };
}

QCoro::Task<std::optional<CloudAuthBootstrapResult>> bootstrapResultFromAccessToken(CloudDashboardContext context,
                                                                                     AccessTokenBootstrapSteps steps,
                                                                                     CancellationToken token)
{
    // A missing or empty token gives no result rather than an error.
    if (!context.accessToken || context.accessToken->isEmpty())
        co_return std::nullopt;
    const CloudAPIClient api = steps.apiFactory(context);
    CloudAuthProfile profile = co_await steps.loadProfile(api, token);

    CloudDashboardContext working = context;
    // The user id comes from the profile that the token belongs to, not from the context.
    working.userID = profile.userId;
    CloudDashboardSnapshot snapshot = co_await steps.loadDashboard(working, api, token);

    CloudAuthBootstrapResult result;
    result.context = working;
    result.context.tier = tierOf(snapshot, context.tier);
    result.snapshot = std::move(snapshot);
    result.message = QStringLiteral("Signed in with access token for ") + profile.userId + QStringLiteral(".");
    result.profile = std::move(profile);
    co_return result;
}

} // namespace CloudServiceSession
