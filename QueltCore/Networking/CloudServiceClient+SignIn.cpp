/*
 * The sign-in side of the cloud facade. It requests and resends magic links, turns a magic-link or
 * password sign-in into a signed-in state, sets or removes the password, and drops the local
 * sign-in. Each operation builds its own API client from deps for the context's base URL. That
 * client is tokenless until a session exists and authenticated for the password calls. The one
 * state these operations share is the token set under the primary keychain item: bootstrapResult
 * writes it and signOut deletes it.
 */
#include "CloudServiceClient+Operations.h"
#include "CloudServiceClient+Session.h"

namespace cloud_service_operations {

namespace {

// Where the mailed link leads: back into the app through its URL scheme.
QUrl magicLinkRedirect()
{
    return QUrl(QStringLiteral("queltcode://auth/magic-link"));
}

} // namespace

QCoro::Task<CloudMagicLinkChallenge> requestMagicLink(Deps deps, Context context, QString email,
                                                      std::optional<CloudPolicyConsent> consent,
                                                      CancellationToken token)
{
    const CloudAPIClient api = deps.client(context.baseURL);
    // Request and resend send the same fixed redirect, so every link they ask for leads back into
    // the app.
    std::optional<QUrl> redirect = magicLinkRedirect();
    co_return co_await api.startMagicLink(std::move(email), std::move(redirect), std::move(consent), std::move(token));
}

QCoro::Task<CloudMagicLinkChallenge> resendMagicLink(Deps deps, Context context, QString email,
                                                     std::optional<CloudPolicyConsent> consent,
                                                     CancellationToken token)
{
    const CloudAPIClient api = deps.client(context.baseURL);
    std::optional<QUrl> redirect = magicLinkRedirect();
    co_return co_await api.resendMagicLink(std::move(email), std::move(redirect), std::move(consent), std::move(token));
}

QCoro::Task<CloudAuthBootstrapResult> completeMagicLink(Deps deps, Context context, QString magicLinkToken,
                                                        CancellationToken token)
{
    const AuthSessionStore store = deps.tokenStore();
    const CloudAPIClient api = deps.client(context.baseURL);
    // This request is tokenless. If it throws, bootstrapResult never runs and the store keeps
    // whatever sign-in it already held.
    CloudAuthSession session = co_await api.completeMagicLink(std::move(magicLinkToken), token);
    co_return co_await CloudServiceSession::bootstrapResult(std::move(context), std::move(session), store, deps, token);
}

QCoro::Task<CloudAuthBootstrapResult> signInWithPassword(Deps deps, Context context, QString email, QString password,
                                                         CancellationToken token)
{
    const AuthSessionStore store = deps.tokenStore();
    const CloudAPIClient api = deps.client(context.baseURL);
    // This follows the same path as the magic-link completion: only a session the cloud actually
    // returned reaches the store.
    CloudAuthSession session = co_await api.signInWithPassword(std::move(email), std::move(password), token);
    co_return co_await CloudServiceSession::bootstrapResult(std::move(context), std::move(session), store, deps, token);
}

QCoro::Task<CloudPasswordState> setPassword(Deps deps, Context context, QString password,
                                            std::optional<QString> currentPassword, CancellationToken token)
{
    // Unlike the sign-in calls above, the password calls act for an existing user, so they open an
    // authenticated client rather than a tokenless one.
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.setPassword(std::move(password), std::move(currentPassword), std::move(token));
}

QCoro::Task<CloudPasswordState> removePassword(Deps deps, Context context, QString currentPassword,
                                               CancellationToken token)
{
    const CloudAPIClient api = co_await authenticatedAPI(deps, context, token);
    co_return co_await api.removePassword(std::move(currentPassword), std::move(token));
}

// Deletes the same service and account pair that Dependencies::tokenStore reads, so a later
// restore or stored context finds no sign-in.
void signOut(const Deps& deps)
{
    // Only the local sign-in goes: nothing is revoked on the cloud.
    deps.keychain.deleteData(AuthSessionStore::primaryService, AuthSessionStore::primaryAccount);
}

QCoro::Task<CloudAuthBootstrapResult> signInWithMagicLink(Deps deps, Context context, QString email,
                                                          CancellationToken token)
{
    const CloudAPIClient api = deps.client(context.baseURL);
    std::optional<QUrl> redirect = magicLinkRedirect();
    co_await api.startMagicLink(std::move(email), std::move(redirect), std::nullopt, std::move(token));
    // The challenge the cloud returned is dropped. Even when the link request succeeded, this
    // throws a 409 CloudAPIError, so the call never yields a result.
    throw CloudAPIError::httpStatus(409, QStringLiteral("Interactive magic-link confirmation is required."));
}

} // namespace cloud_service_operations
