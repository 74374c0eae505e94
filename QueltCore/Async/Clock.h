#pragma once

#include "CancellationToken.h"

#include <QDateTime>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

// The store's source of time. Every wait of an effect goes through `sleep`, so tests can replace
// real time with a TestClock and run a 30-second wait in no time.
//
// `sleep(ms, token)` completes after `ms` milliseconds, or throws CancellationError at once when
// the token is (or becomes) cancelled.
struct Clock {
    std::function<QDateTime()> now;
    std::function<QCoro::Task<>(qint64 ms, CancellationToken token)> sleep;

    // Wall-clock time in UTC and Qt timers on the current thread's event loop.
    static Clock live();
};

// A clock whose time moves only when the test says so.
class TestClock {
public:
    explicit TestClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc()));

    Clock clock() const;
    QDateTime now() const;

    // Moves time forward, waking every sleep whose deadline falls inside the step, in deadline order
    // (a woken effect may start a new sleep, which wakes too when it falls inside the step).
    void advance(qint64 ms);
    // Advances to the latest pending deadline until nothing sleeps.
    void run();
    int pendingSleeps() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};
