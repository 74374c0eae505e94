/*
 * Gives the store two time sources of the same Clock shape. live() reads UTC wall time and sleeps
 * on single-shot Qt timers. TestClock keeps a virtual time and a map of sleepers ordered by
 * deadline, which only advance() and run() wake. Both sleeps wait through waitUnlessCancelled,
 * which wakes on the deadline or on the token and throws CancellationError in the second case.
 * Clocks from one TestClock share its Impl through a shared pointer.
 */
#include "Clock.h"

#include "AsyncEvent.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

// Shared by both clocks: wait for `woken`, give up at once when the token fires.
QCoro::Task<> waitUnlessCancelled(AsyncEvent woken, CancellationToken token, std::shared_ptr<bool> cancelled)
{
    // The flag tells the two wakers apart: after co_await, the same event may have been set by the
    // deadline or by this callback.
    const auto callback = token.onCancel([woken, cancelled] {
        *cancelled = true;
        woken.set();
    });
    co_await woken;
    // Removed once woken, so a later cancellation of a long-lived token no longer touches this
    // event.
    token.removeCallback(callback);
    if (*cancelled)
        throw CancellationError();
}

QCoro::Task<> liveSleep(qint64 ms, CancellationToken token)
{
    token.throwIfCancelled();
    AsyncEvent woken;
    // Owned by the application object so a process ending mid-wait leaves no stray timer behind.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [woken] { woken.set(); });
    timer->start(std::chrono::milliseconds(std::max<qint64>(ms, 0)));
    auto cancelled = std::make_shared<bool>(false);
    try {
        co_await waitUnlessCancelled(woken, token, cancelled);
    } catch (...) {
        // On cancellation the timer may still be pending; stopping it keeps its timeout from
        // setting the event afterwards.
        timer->stop();
        timer->deleteLater();
        throw;
    }
    // We may be inside the timer's own timeout signal here.
    timer->deleteLater();
}

} // namespace

Clock Clock::live()
{
    return Clock{
        [] { return QDateTime::currentDateTimeUtc(); },
        [](qint64 ms, CancellationToken token) { return liveSleep(ms, std::move(token)); },
    };
}

struct TestClock::Impl {
    QDateTime now;
    quint64 nextSequence = 0;
    // Ordered by deadline, then by the order the sleeps began.
    std::map<std::pair<qint64, quint64>, AsyncEvent> sleepers;
};

namespace {

QCoro::Task<> testSleep(std::shared_ptr<TestClock::Impl> impl, qint64 ms, CancellationToken token)
{
    token.throwIfCancelled();
    AsyncEvent woken;
    // The sequence number gives equal deadlines distinct keys, so both sleeps stay in the map and
    // wake in the order they began. A negative ms counts as 0.
    const auto key = std::make_pair(impl->now.toMSecsSinceEpoch() + std::max<qint64>(ms, 0), impl->nextSequence++);
    impl->sleepers.emplace(key, woken);
    auto cancelled = std::make_shared<bool>(false);
    try {
        co_await waitUnlessCancelled(woken, token, cancelled);
    } catch (...) {
        // Only a cancelled sleep is still in the map here; erasing it keeps it out of
        // pendingSleeps() and advance().
        impl->sleepers.erase(key);
        throw;
    }
}

} // namespace

TestClock::TestClock(QDateTime start) : d(std::make_shared<Impl>())
{
    d->now = start.toUTC();
}

Clock TestClock::clock() const
{
    // Copying the pointer lets the returned Clock keep the state alive after this TestClock is
    // gone, and every such Clock sees the same time.
    auto impl = d;
    return Clock{
        [impl] { return impl->now; },
        [impl](qint64 ms, CancellationToken token) { return testSleep(impl, ms, std::move(token)); },
    };
}

QDateTime TestClock::now() const
{
    return d->now;
}

void TestClock::advance(qint64 ms)
{
    const qint64 target = d->now.toMSecsSinceEpoch() + ms;
    // Rereads begin() on each pass, so a new sleep whose deadline is at or before target wakes in
    // this same step. Example: now 1000, sleepers at 1500 and 3000; advance(1000) sets now to
    // 1500, wakes the first, then leaves now at 2000 with one sleeper pending.
    while (!d->sleepers.empty() && d->sleepers.begin()->first.first <= target) {
        auto it = d->sleepers.begin();
        // While a sleeper wakes, time stands at its own deadline, so its effect reads that instant
        // from now().
        d->now = QDateTime::fromMSecsSinceEpoch(it->first.first, QTimeZone::utc());
        AsyncEvent woken = it->second;
        // Erased before set(), because what the woken effect does may change the map.
        d->sleepers.erase(it);
        woken.set();
    }
    d->now = QDateTime::fromMSecsSinceEpoch(target, QTimeZone::utc());
}

void TestClock::run()
{
    while (!d->sleepers.empty())
        advance(d->sleepers.rbegin()->first.first - d->now.toMSecsSinceEpoch());
}

int TestClock::pendingSleeps() const
{
    return int(d->sleepers.size());
}
