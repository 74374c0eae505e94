#pragma once

// How long the main thread stays busy at a stretch while a change is applied and painted: the turn of
// the event loop that applies it and the turns it sets off (queued layouts, later rows, the paint).

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace frameTiming {

// One turn of the event loop, in ms.
inline double turn()
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs turns until what was set off is done and returns the longest, counting `alreadyBusy` (the
// synchronous work that set them off) into the first.
inline double longestTurnUntilIdle(double alreadyBusy = 0)
{
    double longest = alreadyBusy + turn();
    for (int round = 1; round < 8; ++round)
        longest = std::max(longest, turn());
    return longest;
}

struct Summary {
    double worst = 0;
    double p99 = 0;
    double median = 0;
};

inline Summary summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::size_t(double(values.size() - 1) * q)]; };
    return {values.back(), at(0.99), at(0.5)};
}

// The main of a widget benchmark: an application object on the offscreen platform unless one is set.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace frameTiming
