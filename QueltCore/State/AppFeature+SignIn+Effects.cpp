/*
 * Builds the sign-in and provider-key effects. Each sign-in coroutine makes a fresh default
 * context from the cloud client, awaits one cloud call with the effect's cancellation token and
 * sends the outcome as an action, while authFailure turns a throw into AuthFailed. Provider-key
 * pulls come in two forms: a standalone effect whose failure handler only warns, and a step of a
 * longer effect that catches the failure itself so the later steps still run. formatAuthError maps
 * a server error code to localized text.
 */
#include "AppFeature+SignIn+Effects.h"

#include "AppFeature+SignIn.h"

#include "Networking/CloudAPIError.h"
#include "Observability/CrashReporter.h"

#include <array>
#include <utility>

namespace AppFeature {

namespace {

QCoro::Task<> requestMagicLink(CloudServiceClient cloud, QString email, MagicLinkRequestKind kind,
                               Send<Action> send, EffectContext context)
{
    const CloudDashboardContext defaults = cloud.makeDefaultContext();
    // Consent with the current policy version is always attached; startMagicLinkRequest in the
    // sign-in handlers checks the user's consent before starting this.
    std::optional<CloudPolicyConsent> consent = CloudPolicyConsent{CloudPolicyConsent::currentVersion};
    // Both operations take the same arguments, so the kind only picks which member to call.
    const auto& operation = kind == MagicLinkRequestKind::request ? cloud.requestMagicLink : cloud.resendMagicLink;
    CloudMagicLinkChallenge challenge = co_await operation(defaults, email, consent, context.token);
    // The email goes back with the challenge so the handler records the address the link was sent
    // to.
    send(actions::MagicLinkRequested{std::move(challenge), email});
}

QCoro::Task<> signInWithPassword(CloudServiceClient cloud, QString email, QString password, Send<Action> send,
                                 EffectContext context)
{
    const CloudDashboardContext defaults = cloud.makeDefaultContext();
    CloudAuthBootstrapResult result = co_await cloud.signInWithPassword(defaults, email, password, context.token);
    send(actions::AuthCompleted{std::move(result)});
}

QCoro::Task<> completeMagicLink(CloudServiceClient cloud, QString token, Send<Action> send, EffectContext context)
{
    const CloudDashboardContext defaults = cloud.makeDefaultContext();
    CloudAuthBootstrapResult result = co_await cloud.completeMagicLink(defaults, token, context.token);
    send(actions::AuthCompleted{std::move(result)});
}

void warnPullFailed(const QString& failureText, const QString& description)
{
    CrashReporter::warn(failureText, QStringLiteral("provider-keys"), QVariantMap{{QStringLiteral("error"), description}});
}

QCoro::Task<> pullProviderKeys(ProviderKeySync sync, CloudDashboardContext cloudContext, EffectContext context)
{
    co_await sync.pull(cloudContext, context.token);
}

QCoro::Task<> pullProviderKeysThenGoOn(ProviderKeySync sync, CloudDashboardContext cloudContext, QString failureText,
                                       EffectContext context)
{
    // The failure is captured in the catch and judged after it, once the handler has exited.
    std::exception_ptr failure;
    try {
        co_await sync.pull(cloudContext, context.token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A cancellation, of the pull itself or of the whole effect, is rethrown so the longer effect
    // stops; any other failure only warns and the caller's next step goes on.
    if (isCancellation(failure) || context.isCancelled())
        std::rethrow_exception(failure);
    warnPullFailed(failureText, describeFailure(failure));
}

} // namespace

Fx magicLinkRequestEffect(const Reducer& reducer, const QString& email, MagicLinkRequestKind kind)
{
    return Fx::run(
        [cloud = reducer.cloudServiceClient, email, kind](Send<Action> send, EffectContext context) {
            return requestMagicLink(cloud, email, kind, send, context);
        },
        authFailure<actions::AuthFailed>(reducer));
}

Fx passwordSignInEffect(const Reducer& reducer, const QString& email, const QString& password)
{
    return Fx::run(
        [cloud = reducer.cloudServiceClient, email, password](Send<Action> send, EffectContext context) {
            return signInWithPassword(cloud, email, password, send, context);
        },
        authFailure<actions::AuthFailed>(reducer));
}

Fx magicLinkCompletionEffect(const Reducer& reducer, const QString& token)
{
    return Fx::run(
        [cloud = reducer.cloudServiceClient, token](Send<Action> send, EffectContext context) {
            return completeMagicLink(cloud, token, send, context);
        },
        authFailure<actions::AuthFailed>(reducer));
}

Fx providerKeyPullEffect(const Reducer& reducer, const CloudDashboardContext& context, const QString& failureText)
{
    return Fx::run(
        [sync = reducer.providerKeySync, context](Send<Action>, EffectContext effect) {
            return pullProviderKeys(sync, context, effect);
        },
        [failureText](const EffectFailure& failure) -> std::optional<Action> {
            warnPullFailed(failureText, failure.description);
            return std::nullopt;
        });
}

std::function<QCoro::Task<>(EffectContext)> providerKeyPullStep(const Reducer& reducer,
                                                               const CloudDashboardContext& context,
                                                               const QString& failureText)
{
    return [sync = reducer.providerKeySync, context, failureText](EffectContext effect) {
        return pullProviderKeysThenGoOn(sync, context, failureText, effect);
    };
}

QString formatAuthError(const std::exception_ptr& error, AppLanguage language)
{
    const QString description = describeFailure(error);
    std::optional<QString> code;
    // Rethrows to inspect the exception's type: only a CloudAPIError yields a server code;
    // anything else leaves code empty and the plain description is returned.
    try {
        std::rethrow_exception(error);
    } catch (const CloudAPIError& cloudError) {
        code = cloudError.serverErrorCode();
    } catch (...) {
    }
    if (!code)
        return description;
    using K = AppLanguageCopyKey;
    // Codes are matched exactly, and an unknown code falls back to the description. "not_found"
    // maps to the expired magic-link text.
    static const std::array<std::pair<const char*, K>, 11> known{{
        {"invitation_required", K::authInvitationRequired},
        {"account_suspended", K::authAccountSuspended},
        {"email_not_configured", K::authEmailNotConfigured},
        {"password_not_set", K::authPasswordNotSet},
        {"consent_required", K::authConsentRequired},
        {"account_pending_deletion", K::authAccountPendingDeletion},
        {"invalid_credentials", K::authInvalidCredentials},
        {"current_password_required", K::authCurrentPasswordRequired},
        {"current_password_invalid", K::authCurrentPasswordInvalid},
        {"weak_password", K::authWeakPassword},
        {"not_found", K::authMagicLinkExpired},
    }};
    // Linear scan over the eleven entries; the first exact match returns its text in the given
    // language.
    for (const auto& [serverCode, key] : known)
        if (*code == QLatin1String(serverCode))
            return appLanguage::text(language, key);
    return description;
}

} // namespace AppFeature
