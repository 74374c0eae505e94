/*
 * Checks that offThread runs its work on a thread other than the awaiting one, and resumes the
 * awaiting coroutine on its own thread with the result. A failure thrown by the work is rethrown
 * at the co_await.
 */
#include "Async/OffThread.h"

#include "AsyncTestHelpers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace off_thread_tests {

TEST(OffThread, TheWorkRunsOnAWorkerAndItsResultComesBackToTheAwaitingThread)
{
    QThread* const awaiting = QThread::currentThread();
    // Shared through a pointer, so the work copied into offThread can report which thread ran it.
    auto worker = std::make_shared<QThread*>(nullptr);
    QThread* resumedOn = nullptr;
    const auto run = [&]() -> QCoro::Task<std::vector<int>> {
        auto work = [worker] {
            *worker = QThread::currentThread();
            return std::vector<int>{1, 2, 3};
        };
        std::vector<int> values = co_await offThread(std::move(work));
        resumedOn = QThread::currentThread();
        co_return values;
    };
    // awaitTask waits up to 20000 for the coroutine to finish.
    EXPECT_EQ(awaitTask(run(), 20000), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(*worker, nullptr);
    EXPECT_NE(*worker, awaiting);
    EXPECT_EQ(resumedOn, awaiting);
}

TEST(OffThread, AFailureOfTheWorkIsThrownToTheAwaitingCoroutine)
{
    auto failing = [] () -> int { throw std::invalid_argument("not JSON"); };
    try {
        awaitTask(offThread(std::move(failing)), 20000);
        // Reached only if no exception came back through awaitTask.
        ADD_FAILURE() << "the failure should reach the caller";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "not JSON");
    }
}

} // namespace off_thread_tests
