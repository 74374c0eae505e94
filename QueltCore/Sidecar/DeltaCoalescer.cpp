/*
 * Holds back streaming text deltas per part field and releases them in bursts at most once per
 * interval, while keeping their order against every other event. The public DeltaCoalescer
 * forwards to a shared Impl. Impl owns the pending list, an index into it, the time of the last
 * delta emission and the flush timer. The timer coroutine holds only a weak pointer to Impl, so
 * destroying the coalescer ends it quietly. coalescedDeltas turns this into a stream operator: a
 * coroutine feeds input events to the coalescer, whose emit callback yields to the output, and
 * ending the output drops pending text and cancels the input.
 */
#include "DeltaCoalescer.h"

#include "Networking/EventStreamClient.h"

#include <QHash>

#include <vector>

namespace {

const QString deltaType = QStringLiteral("message.part.delta");

struct PendingDelta {
    QString partID;
    std::optional<QString> directory;
    std::optional<QString> sessionID;
    std::optional<QString> messageID;
    std::optional<QString> field;
    QString delta;
};

// Deltas merge only within one field of one part: text appended to a part's reasoning must never
// land in its text. An absent field is a field of its own.
QString mergeKey(const SidecarEvent::Properties& p)
{
    // partID is dereferenced unchecked because only events accepted by isMergeable reach here. The
    // NUL separator and the '=' prefix keep an absent field apart from an empty one: part "p1"
    // with no field gives "p1\0", while an empty field gives "p1\0=".
    QString key = *p.partID;
    key += QChar(u'\0');
    if (p.field) {
        key += QLatin1Char('=');
        key += *p.field;
    }
    return key;
}

} // namespace

struct DeltaCoalescer::Impl : std::enable_shared_from_this<DeltaCoalescer::Impl> {
    qint64 interval;
    Clock clock;
    Emit emit;
    // In order of each part field's first pending delta, so a flush is deterministic.
    std::vector<PendingDelta> pending;
    QHash<QString, std::size_t> pendingIndex; // by mergeKey
    qint64 lastDeltaEmission;
    std::optional<CancellationToken> timer;
    bool finished = false;

    // Starting one interval in the past lets the very first delta pass at once. With a 50 ms
    // interval and the clock at 1000, the value is 950, and 1000 - 950 >= 50.
    Impl(qint64 intervalMs, Clock c, Emit e)
        : interval(intervalMs), clock(std::move(c)), emit(std::move(e)), lastDeltaEmission(now() - interval)
    {
    }

    qint64 now() const { return clock.now().toMSecsSinceEpoch(); }

    void receive(SidecarEvent event)
    {
        if (finished)
            return;
        if (!isMergeable(event)) {
            flush();
            emit(std::move(event));
            // Reset the same way as at construction, so the first delta after a non-delta event is
            // not held back by the window.
            lastDeltaEmission = now() - interval;
            return;
        }
        const qint64 at = now();
        // A delta may skip the queue only when nothing is pending, or it would overtake text
        // already waiting. With interval 50, a delta at 1000 passes, and one at 1020 is held (20 <
        // 50) and starts a timer that fires at 1070.
        if (pending.empty() && at - lastDeltaEmission >= interval) {
            emit(std::move(event));
            lastDeltaEmission = at;
            return;
        }
        merge(std::move(event));
        // This does nothing while a timer runs, so later deltas join the window already open
        // instead of pushing it back.
        scheduleFlushIfNeeded();
    }

    void merge(SidecarEvent event)
    {
        SidecarEvent::Properties& p = event.properties;
        const QString key = mergeKey(p);
        const auto found = pendingIndex.constFind(key);
        if (found == pendingIndex.cend()) {
            // The index is recorded before the push, so it equals the new entry's position in
            // pending.
            pendingIndex.insert(key, pending.size());
            pending.push_back(PendingDelta{*p.partID, std::move(event.directory), std::move(p.sessionID),
                                           std::move(p.messageID), std::move(p.field), std::move(*p.delta)});
            return;
        }
        // The first delta of the window that carried a value keeps it.
        PendingDelta& entry = pending[*found];
        if (!entry.directory)
            entry.directory = std::move(event.directory);
        if (!entry.sessionID)
            entry.sessionID = std::move(p.sessionID);
        if (!entry.messageID)
            entry.messageID = std::move(p.messageID);
        // Fields need no comparison here: an equal merge key already implies the same part and
        // field.
        entry.delta += *p.delta;
    }

    void flush()
    {
        if (pending.empty())
            return;
        cancelTimer();
        // The list is taken out and the index cleared before any emit runs, so both are empty
        // while the callbacks execute.
        std::vector<PendingDelta> merged = std::exchange(pending, {});
        pendingIndex.clear();
        for (PendingDelta& entry : merged) {
            SidecarEvent event;
            event.type = deltaType;
            event.directory = std::move(entry.directory);
            event.properties.sessionID = std::move(entry.sessionID);
            event.properties.messageID = std::move(entry.messageID);
            event.properties.partID = std::move(entry.partID);
            event.properties.field = std::move(entry.field);
            event.properties.delta = std::move(entry.delta);
            emit(std::move(event));
        }
        // Stamped after the burst, so the next delta waits one full interval counted from this
        // flush.
        lastDeltaEmission = now();
    }

    void cancelTimer()
    {
        // The slot is emptied before cancelling, so timer reads as empty whatever the cancellation
        // triggers.
        if (auto running = std::exchange(timer, std::nullopt))
            running->cancel();
    }

    void scheduleFlushIfNeeded()
    {
        if (timer)
            return;
        CancellationToken token;
        timer = token;
        // The coroutine is started and never awaited. The weak pointer means it neither keeps Impl
        // alive nor touches it after destruction.
        wakeAfterInterval(weak_from_this(), clock, interval, token);
    }

    // A cancelled timer does nothing: whoever cancelled it has flushed already.
    static QCoro::Task<> wakeAfterInterval(std::weak_ptr<Impl> weak, Clock clock, qint64 interval, CancellationToken token)
    {
        try {
            co_await clock.sleep(interval, token);
        } catch (const CancellationError&) {
            co_return;
        }
        const auto self = weak.lock();
        if (!self || self->finished)
            co_return;
        // The slot is cleared first, so the cancelTimer inside flush finds nothing, and the next
        // held delta can start a fresh timer.
        self->timer.reset();
        self->flush();
    }
};

bool DeltaCoalescer::isMergeable(const SidecarEvent& event)
{
    // A "message.part.delta" event missing partID or delta counts as any other event: it flushes
    // what is pending and passes unchanged.
    return event.type == deltaType && event.properties.partID && event.properties.delta;
}

DeltaCoalescer::DeltaCoalescer(qint64 intervalMs, Clock clock, Emit emit)
    : d(std::make_shared<Impl>(intervalMs, std::move(clock), std::move(emit)))
{
}

DeltaCoalescer::~DeltaCoalescer()
{
    // Guarantees that no timer fires and nothing is emitted once the coalescer is gone; after
    // finish this is a no-op.
    discard();
}

void DeltaCoalescer::receive(SidecarEvent event)
{
    d->receive(std::move(event));
}

void DeltaCoalescer::finish()
{
    if (d->finished)
        return;
    // The flag is set before flushing, so receive ignores any event that arrives during or after
    // the final burst.
    d->finished = true;
    d->cancelTimer();
    d->flush();
}

void DeltaCoalescer::discard()
{
    if (d->finished)
        return;
    d->finished = true;
    d->cancelTimer();
    d->pending.clear();
    d->pendingIndex.clear();
}

bool DeltaCoalescer::isFinished() const
{
    return d->finished;
}

int DeltaCoalescer::pendingParts() const
{
    return int(d->pending.size());
}

// ---- the stream operator --------------------------------------------------------------------

namespace {

struct CoalescingRun {
    AsyncStream<SidecarEvent> input;
    std::unique_ptr<DeltaCoalescer> coalescer;
};

// The run is held by shared_ptr, so the input and the coalescer live until this loop ends, even if
// coalescedDeltas has returned.
QCoro::Task<> coalesce(std::shared_ptr<CoalescingRun> run, AsyncStream<SidecarEvent>::Continuation out)
{
    std::exception_ptr failure;
    try {
        while (auto event = co_await run->input.next()) {
            run->coalescer->receive(std::move(*event));
            // Takes no more from the input until the consumer catches up.
            co_await out.room();
        }
    } catch (...) {
        // An input failure is kept rather than rethrown, so pending text is still flushed before
        // the output ends with that failure.
        failure = std::current_exception();
    }
    // Called after the loop for every ending, so held text always comes before the output's end or
    // error.
    run->coalescer->finish();
    out.finish(failure);
}

} // namespace

AsyncStream<SidecarEvent> coalescedDeltas(AsyncStream<SidecarEvent> input, qint64 intervalMs, Clock clock,
                                          CancellationToken token)
{
    auto [output, out] = AsyncStream<SidecarEvent>::make(token, eventStreamCapacity);
    auto run = std::make_shared<CoalescingRun>();
    run->input = std::move(input);
    // The emit callback captures its own copy of the continuation; events yielded by a flush land
    // in the bounded output.
    run->coalescer = std::make_unique<DeltaCoalescer>(intervalMs, std::move(clock),
                                                      [out = out](SidecarEvent event) { out.yield(std::move(event)); });
    std::weak_ptr<CoalescingRun> weak = run;
    // A weak capture, so a termination arriving after the run is over does nothing.
    out.onTermination([weak] {
        if (const auto r = weak.lock()) {
            r->coalescer->discard();
            r->input.cancel();
        }
    });
    coalesce(run, out);
    return std::move(output);
}
