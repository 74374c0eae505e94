#pragma once

#include "Models/SidecarEvent.h"
#include "Async/AsyncStream.h"
#include "Async/Clock.h"

#include <functional>
#include <memory>

// Merges the text deltas of a streaming answer so the store is not updated for every token.
//
// A delta ("message.part.delta" with a part id and a delta) passes at once when nothing is pending
// and the last emission is at least one interval old; otherwise it joins the pending text of the
// same field of its part (deltas of different fields never merge), and a timer started by the first pending delta flushes everything one interval later (the
// window runs from its first delta, not its last). Any other event first flushes what is pending,
// then passes unchanged, and lets the next delta pass at once. Order is preserved: no event ever
// overtakes a delta that arrived before it, and each part field's text keeps its arrival order.
//
// Main-thread only (the event loop serializes receive, the timer and finish). Time and the timer
// come from the given clock, so tests drive it with a TestClock.
class DeltaCoalescer {
public:
    using Emit = std::function<void(SidecarEvent)>;

    DeltaCoalescer(qint64 intervalMs, Clock clock, Emit emit);
    ~DeltaCoalescer();
    DeltaCoalescer(const DeltaCoalescer&) = delete;
    DeltaCoalescer& operator=(const DeltaCoalescer&) = delete;

    void receive(SidecarEvent event);
    // The input ended: what is pending is emitted, then nothing more.
    void finish();
    // The consumer went away: what is pending is dropped and no timer fires any more.
    void discard();

    bool isFinished() const;
    int pendingParts() const;

    static bool isMergeable(const SidecarEvent& event);

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

// The events of `input` with text deltas merged over `intervalMs` windows. When the input ends or
// fails, pending deltas are emitted first and the result ends or fails the same way. When the
// consumer stops (or `token` is cancelled), pending deltas are dropped and the input is cancelled.
// While eventStreamCapacity events wait for the consumer, no more are taken from the input.
AsyncStream<SidecarEvent> coalescedDeltas(AsyncStream<SidecarEvent> input, qint64 intervalMs, Clock clock,
                                          CancellationToken token);
