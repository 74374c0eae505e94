// The account dashboard: loadCloud and its outcome.

#include "AppFeature+SignIn+Effects.h"

#include "Observability/CrashReporter.h"

#include <QDebug>
namespace AppFeature {

namespace {

// Builds a fresh default context rather than using the state's, loads the dashboard with it and
// the effect's cancellation token, and sends the context and snapshot back together as
// CloudLoaded.
QCoro::Task<> loadDashboard(CloudServiceClient cloud, Send<Action> send, EffectContext context)
{
    CloudDashboardContext defaults = cloud.makeDefaultContext();
    CloudDashboardSnapshot snapshot = co_await cloud.loadDashboard(defaults, context.token);
    send(actions::CloudLoaded{std::move(defaults), std::move(snapshot)});
}

} // namespace

Fx handle(const Reducer& reducer, State&, const actions::LoadCloud&)
{
    // Any exception thrown by the load is turned into CloudFailed by the failure handler.
    return Fx::run([cloud = reducer.cloudServiceClient](Send<Action> send,
                                                        EffectContext context) { return loadDashboard(cloud, send, context); },
                   Fx::failWith<actions::CloudFailed>());
}

Fx handle(const Reducer& reducer, State& state, const actions::CloudLoaded& action)
{
    // Context and snapshot come from the same load, so both describe the same account.
    state.setCloudContext(action.context);
    state.cloudSnapshot = action.snapshot;

    const QString tier = json::toString(action.context.tier);
    CrashReporter::setUser(action.context.userID, tier);
    CrashReporter::breadcrumb(QStringLiteral("cloud context loaded"), QStringLiteral("cloud"),
                              QVariantMap{{QStringLiteral("tier"), tier},
                                          {QStringLiteral("servers"), int(action.snapshot.servers.size())},
                                          {QStringLiteral("catalogEntries"), int(action.snapshot.catalog.entries.size())}});

    // Relay is enabled only when the sidecar is already ready, otherwise nothing is sent. The
    // provider-key pull runs beside it, and its failure leaves only a warning breadcrumb.
    Fx relay = state.sidecarReady ? Fx::send(actions::EnableRelay{}) : Fx::none();
    return Fx::merge(std::move(relay), providerKeyPullEffect(reducer, action.context,
                                                             QStringLiteral("provider-keys pull on cloud-restore failed")));
}

Fx handle(const Reducer&, State&, const actions::CloudFailed& action)
{
    // The failure is logged and reported as an error; state is left unchanged.
    qInfo().noquote() << QStringLiteral("[QueltCode] cloud failed: ") + action.message;
    CrashReporter::captureMessage(action.message, QStringLiteral("cloud"), {}, CrashReporter::Level::error);
    return Fx::none();
}

} // namespace AppFeature
