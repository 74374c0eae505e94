#include "AppFeature+EventStream.h"

#include "AppFeature+Prompts.h"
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

// The pending lists of the current folder, and of the open chat's folder when that is another.
Fx reconnectedPromptsReread(const State& state)
{
    const QString current = State::canonicalLocalProjectPath(state.workspacePath).value_or(QString());
    Fx effect = pendingPromptsRereadEffect(state, current);
    if (const std::optional<QString> sessionID = state.activeSessionID()) {
        const QString chatFolder = directoryForSession(*sessionID, state);
        if (!sameFolder(chatFolder, current))
            return Fx::merge(std::move(effect), pendingPromptsRereadEffect(state, chatFolder));
    }
    return effect;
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
    // Whatever the engine asked while the stream was down reached no one: read its lists again.
    Fx prompts = reconnectedPromptsReread(state);
    const std::optional<QString> sessionID = state.activeSessionID();
    if (!state.runtimeDescriptor || !sessionID)
        return prompts;
    return Fx::merge(reconcileSessionEffect(reducer, *state.runtimeDescriptor, *sessionID,
                                            directoryForSession(*sessionID, state), 0, state.messages),
                     std::move(prompts));
}

Fx handle(const Reducer& reducer, State& state, const actions::SseDisconnected&)
{
    state.sseConnected = false;
    // Deltas are lost while the stream is down: kept text would have a gap in it.
    state.streamedParts.clear();
    qInfo().noquote() << QStringLiteral("[QueltCode] SSE disconnected");
    CrashReporter::breadcrumb(QStringLiteral("sse disconnected"), QStringLiteral("sse"), std::nullopt,
                              CrashReporter::Level::warning);
    if (!state.runtimeDescriptor)
        return Fx::none();
    return eventStreamReconnectEffect(reducer, *state.runtimeDescriptor)
        .cancellable(SidecarCancelID::reconnect, CancelInFlight::yes);
}

} // namespace AppFeature
