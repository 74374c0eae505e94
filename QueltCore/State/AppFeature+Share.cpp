/*
 * Shares the open chat through the cloud service and keeps the resulting link in state.
 * ShareCurrentSession starts a coroutine that asks the cloud for a share of the active session and
 * reports it as ShareCreated, which stores the URL for the banner. A thrown failure becomes
 * ShareFailed, which writes a localized error and reports a warning. ClearShareLink drops the
 * stored link.
 */
#include "AppFeature+Share.h"

#include "Observability/CrashReporter.h"

namespace AppFeature {

namespace {

QCoro::Task<> shareSession(CloudServiceClient cloud, CloudDashboardContext cloudContext, QString sessionID,
                           Send<Action> send, EffectContext context)
{
    actions::ShareCreated created;
    created.share = co_await cloud.shareSession(cloudContext, sessionID, context.token);
    send(created);
}

} // namespace

Fx handle(const Reducer& reducer, State& state, const actions::ShareCurrentSession&)
{
    const std::optional<QString> sessionID = state.activeSessionID();
    // Without a cloud context or an open session there is nothing to share, so no effect runs and
    // state is untouched.
    if (!state.cloudContext || !sessionID)
        return Fx::none();
    // The client, context and id are captured by value, so the effect does not read state after
    // the handler returns.
    return Fx::run([cloud = reducer.cloudServiceClient, cloudContext = *state.cloudContext,
                    sessionID = *sessionID](Send<Action> send, EffectContext context) {
        return shareSession(cloud, cloudContext, sessionID, send, context);
    },
                   Fx::failWith<actions::ShareFailed>());
}

Fx handle(const Reducer&, State& state, const actions::ShareCreated& action)
{
    state.activeShareLink = action.share.url;
    CrashReporter::breadcrumb(QStringLiteral("share created"), QStringLiteral("share"));
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::ShareFailed& action)
{
    // The message reads as the localized prefix, then ": ", then the failure's own message.
    state.lastError = appLanguage::text(state.language, AppLanguageCopyKey::shareFailedPrefix) + QStringLiteral(": ")
                      + action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("share"), {}, CrashReporter::Level::warning);
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::ClearShareLink&)
{
    state.activeShareLink.reset();
    return Fx::none();
}

} // namespace AppFeature
