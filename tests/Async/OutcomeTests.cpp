/*
 * Checks that capture turns the end of a task into an Outcome. A returned value or an ordinary
 * exception is held as data and read back through hasValue, value, error and errorAs, while a
 * CancellationError escapes the capture instead. Small local coroutines supply each kind of
 * ending, and awaitTask drives every capture to completion.
 */
#include "Async/Outcome.h"
#include "AsyncTestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace outcome_tests {

namespace {

QCoro::Task<int> succeed(int value)
{
    co_return value;
}

QCoro::Task<int> failWith(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // This line is never reached, but the co_return is what makes the body a coroutine, so the
    // throw happens inside the task rather than in a plain function.
    co_return 0;
}

QCoro::Task<> voidFailWith(std::exception_ptr error)
{
    // A null argument means success here, since std::rethrow_exception on a null pointer is
    // undefined.
    if (error)
        std::rethrow_exception(error);
    co_return;
}

} // namespace

TEST(Outcome, CaptureKeepsTheValue)
{
    const Outcome<int> outcome = awaitTask(capture(succeed(7)));
    EXPECT_TRUE(outcome.hasValue());
    EXPECT_EQ(outcome.value(), 7);
    EXPECT_EQ(outcome.error(), nullptr);
    EXPECT_EQ(outcome.errorAs<std::runtime_error>(), nullptr);
}

TEST(Outcome, CaptureKeepsTheFailureAsDataAndValueRethrowsIt)
{
    const Outcome<int> outcome = awaitTask(capture(failWith(std::make_exception_ptr(std::runtime_error("404")))));
    EXPECT_FALSE(outcome.hasValue());
    ASSERT_NE(outcome.errorAs<std::runtime_error>(), nullptr);
    EXPECT_STREQ(outcome.errorAs<std::runtime_error>()->what(), "404");
    EXPECT_NE(outcome.errorAs<std::exception>(), nullptr); // a base class matches too
    EXPECT_EQ(outcome.errorAs<std::logic_error>(), nullptr);
    EXPECT_THROW((void)outcome.value(), std::runtime_error);
}

TEST(Outcome, ACancellationIsNotCapturedButPassesOn)
{
    EXPECT_THROW(awaitTask(capture(failWith(std::make_exception_ptr(CancellationError())))), CancellationError);
    EXPECT_THROW(awaitTask(capture(voidFailWith(std::make_exception_ptr(CancellationError())))), CancellationError);
}

TEST(Outcome, VoidTasksAreCapturedToo)
{
    const Outcome<void> ok = awaitTask(capture(voidFailWith(nullptr)));
    EXPECT_TRUE(ok.hasValue());
    EXPECT_NO_THROW(ok.value());

    const Outcome<void> failed =
        awaitTask(capture(voidFailWith(std::make_exception_ptr(std::invalid_argument("bad")))));
    EXPECT_FALSE(failed.hasValue());
    EXPECT_NE(failed.errorAs<std::invalid_argument>(), nullptr);
    EXPECT_THROW(failed.value(), std::invalid_argument);
}

} // namespace outcome_tests
