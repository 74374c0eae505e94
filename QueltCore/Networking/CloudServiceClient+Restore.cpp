/*
 * Holds the helpers that the operations and the session code share: the authenticated client, the
 * time text, the default context and the dashboard load. Restoring a session reads the stored
 * sign-in, rebuilds a session from it and bootstraps the dashboard; when nothing is stored, it
 * tries the context's access token instead. A 401 from the cloud wipes the stored sign-in and
 * yields no session.
 */
#include "CloudServiceClient+Operations.h"
#include "CloudServiceClient+Session.h"

#include "Async/Outcome.h"

namespace cloud_service_operations {

// Not a coroutine itself: it forwards to makeAuthenticatedAPI with a token store taken from deps
// on each call.
QCoro::Task<CloudAPIClient> authenticatedAPI(const Deps& deps, const Context& context, CancellationToken token)
{
    return CloudServiceSession::makeAuthenticatedAPI(context, deps.tokenStore(), deps, std::move(token));
}

// 1999 ms after the epoch gives "1", and -1999 ms gives "-1".
QString secondsText(const Deps& deps)
{
    // Integer division truncates toward zero, before 1970 too.
    return QString::number(deps.now().toMSecsSinceEpoch() / 1000);
}

// Unlike restoreSession, this passes no token store, so the context is built without one.
Context makeDefaultContext(Deps deps)
{
    return CloudServiceConfigurationFactory::defaultContext(std::nullopt, deps.processInfo(), std::nullopt, deps.now());
}

QCoro::Task<Snapshot> loadDashboard(Deps deps, Context context, CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await CloudServiceSession::loadDashboard(context, api, token);
}

namespace {

QCoro::Task<std::optional<CloudAuthBootstrapResult>> restoreFrom(Deps deps, Context context,
                                                                 std::optional<CloudTokenSet> stored,
                                                                 AuthSessionStore store, CancellationToken token)
{
    if (!stored) {
        // Without a stored sign-in only QUELT_ACCESS_TOKEN can give the context a token.
        auto steps = CloudServiceSession::AccessTokenBootstrapSteps::defaults(deps.network);
        co_return co_await CloudServiceSession::bootstrapResultFromAccessToken(context, std::move(steps), token);
    }
    // The rebuilt session has a fixed id, zero lifetimes and the stored issue time. Provider text
    // that is not recognized falls back to magic link. bootstrapResult saves this session's token
    // set back to the store before it loads anything.
    CloudAuthSession session;
    session.sessionId = QStringLiteral("restored");
    session.userId = stored->userID;
    session.provider = json::fromString<CloudAuthProvider>(stored->provider).value_or(CloudAuthProvider::magicLink);
    session.accessToken = stored->accessToken;
    session.refreshToken = stored->refreshToken;
    session.accessTokenTtlSeconds = 0;
    session.refreshTokenTtlSeconds = 0;
    session.issuedAt = stored->issuedAt;
    CloudAuthBootstrapResult result = co_await CloudServiceSession::bootstrapResult(context, std::move(session),
                                                                                    std::move(store), deps, token);
    co_return result;
}

} // namespace

QCoro::Task<std::optional<CloudAuthBootstrapResult>> restoreSession(Deps deps, CancellationToken token)
{
    const AuthSessionStore store = deps.tokenStore();
    const Context context =
        CloudServiceConfigurationFactory::defaultContext(std::nullopt, deps.processInfo(), store, deps.now());
    std::optional<CloudTokenSet> stored = CloudServiceSession::loadStoredTokenSet(store, deps.now());

    // capture holds a failure as a value, so it can be inspected before value() hands on either
    // the result or the failure.
    auto outcome = co_await capture(restoreFrom(deps, context, std::move(stored), store, token));
    // The cloud no longer knows the stored session: forget it, and be signed out.
    if (const auto* error = outcome.errorAs<CloudAPIError>(); error && error->httpStatusCode() == 401) {
        // A store that cannot be cleared does not prevent the signed-out result.
        try {
            store.clear();
        } catch (...) {
        }
        co_return std::nullopt;
    }
    co_return std::move(outcome).value();
}

} // namespace cloud_service_operations
