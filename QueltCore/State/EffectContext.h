#pragma once

#include "Async/CancellationToken.h"
#include "Async/Clock.h"

// What a running effect gets besides its send function: its cancellation token, to pass to every
// request it makes, and the store's clock, for waits that stop at once when it is cancelled.
struct EffectContext {
    CancellationToken token;
    Clock clock;

    bool isCancelled() const { return token.isCancelled(); }
    QDateTime now() const { return clock.now(); }
    // Throws CancellationError at once when the effect is cancelled.
    QCoro::Task<> sleep(qint64 ms) const { return clock.sleep(ms, token); }
};
