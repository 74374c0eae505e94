#include "AppFeature+EventStream.h"

#include "AppFeature+Reconciliation.h"
#include "AppFeature+Relay.h"
#include "AppFeature+SessionRules.h"

#include "Observability/CrashReporter.h"

#include <QCoreApplication>
#include <QDebug>

#include <coroutine>

namespace AppFeature {

namespace {

// Resumes on a later turn of the event loop. The store reduces everything queued before control
// returns to the event loop, so after this the event just sent has been handled: the loop reads
// the next event only then, and the store sees the events one by one, in stream order.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

bool logsRawEvent(int count)
{
    return count < 6 || count % 10 == 0;
}

QCoro::Task<> readEvents(SidecarEventStream stream, SidecarRuntimeDescriptor descriptor, bool logged,
                         Send<Action> send, EffectContext context)
{
    send(actions::SseConnected{});
    AsyncStream<SidecarEvent> events =
        coalescedDeltas(stream.connect(descriptor, context.token), eventStreamDeltaWindowMs, context.clock, context.token);
    int count = 0;
    while (std::optional<SidecarEvent> event = co_await events.next()) {
        ++count;
        if (logged && logsRawEvent(count))
            qInfo().noquote() << QStringLiteral("[QueltCode] SSE raw event #%1: %2").arg(count).arg(event->type);
        actions::SseEvent received;
        received.event = std::move(*event);
        send(std::move(received));
        co_await NextEventLoopTurn{};
    }
    // A cancelled stream ends quietly too; only a real end is reported.
    if (context.isCancelled())
        co_return;
    if (logged)
        qInfo().noquote() << QStringLiteral("[QueltCode] SSE stream ended after %1 events").arg(count);
    send(actions::SseDisconnected{});
}

QCoro::Task<> reconnect(SidecarEventStream stream, SidecarRuntimeDescriptor descriptor, Send<Action> send,
                        EffectContext context)
{
    co_await context.sleep(eventStreamReconnectDelayMs);
    co_await readEvents(std::move(stream), std::move(descriptor), false, send, context);
}

} // namespace

Fx eventStreamLoopEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor)
{
    return Fx::run(
        [stream = reducer.eventStream, descriptor](Send<Action> send, EffectContext context) {
            return readEvents(stream, descriptor, true, send, context);
        },
        [](const EffectFailure& failure) -> std::optional<Action> {
            qInfo().noquote() << QStringLiteral("[QueltCode] SSE error: ") + failure.description;
            return actions::SseDisconnected{};
        });
}

Fx eventStreamReconnectEffect(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor)
{
    return Fx::run(
        [stream = reducer.eventStream, descriptor](Send<Action> send, EffectContext context) {
            return reconnect(stream, descriptor, send, context);
        },
        [](const EffectFailure&) -> std::optional<Action> { return actions::SseDisconnected{}; });
}

Fx handle(const Reducer& reducer, State& state, const actions::SseConnected&)
{
    const bool wasConnected = state.sseConnected;
    state.sseConnected = true;
    qInfo().noquote() << QStringLiteral("[QueltCode] SSE connected");
    CrashReporter::breadcrumb(wasConnected ? QStringLiteral("sse connected") : QStringLiteral("sse reconnected"),
                              QStringLiteral("sse"));
    if (wasConnected)
        return Fx::none();
    forgetRelayRegistrationTries(state);
    const std::optional<QString> sessionID = state.activeSessionID();
    if (!state.runtimeDescriptor || !sessionID)
        return Fx::none();
    return reconcileSessionEffect(reducer, *state.runtimeDescriptor, *sessionID, directoryForSession(*sessionID, state),
                                  0);
}

Fx handle(const Reducer& reducer, State& state, const actions::SseDisconnected&)
{
    state.sseConnected = false;
    qInfo().noquote() << QStringLiteral("[QueltCode] SSE disconnected");
    CrashReporter::breadcrumb(QStringLiteral("sse disconnected"), QStringLiteral("sse"), std::nullopt,
                              CrashReporter::Level::warning);
    if (!state.runtimeDescriptor)
        return Fx::none();
    return eventStreamReconnectEffect(reducer, *state.runtimeDescriptor)
        .cancellable(SidecarCancelID::reconnect, CancelInFlight::yes);
}

} // namespace AppFeature
