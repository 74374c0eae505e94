/*
 * Tests AsyncStream from both ends: a Continuation yields values and then finishes or fails, and a
 * StreamRecorder consumes the stream. Values buffered before the recorder starts arrive in order,
 * followed by the error the stream ended with. A waiting consumer is resumed from the event loop,
 * not inside yield. Termination handlers run exactly once, whether the producer finishes, the
 * consumer drops the stream or a token is cancelled.
 */
#include "Async/AsyncStream.h"
#include "StreamRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace async_stream_tests {

TEST(AsyncStream, DeliversBufferedValuesThenTheErrorItFinishedWith)
{
    auto [stream, out] = AsyncStream<int>::make();
    out.yield(1);
    out.yield(2);
    out.fail(std::runtime_error("boom"));
    EXPECT_FALSE(out.yield(3)); // after finish nothing more goes in
    StreamRecorder<int> recorder(std::move(stream));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.values(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(recorder.failed());
    ASSERT_NE(recorder.errorAs<std::runtime_error>(), nullptr);
    EXPECT_STREQ(recorder.errorAs<std::runtime_error>()->what(), "boom");
}

TEST(AsyncStream, WaitingConsumerIsResumedFromTheEventLoopNotInsideYield)
{
    auto [stream, out] = AsyncStream<int>::make();
    StreamRecorder<int> recorder(std::move(stream));
    // Lets the recorder start and wait, so the next yield finds a consumer already waiting.
    drainEventLoop();
    out.yield(7);
    // The producer's call returned before the consumer saw anything.
    EXPECT_TRUE(recorder.values().empty());
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(recorder.values().front(), 7);
    out.finish();
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_FALSE(recorder.failed());
}

TEST(AsyncStream, TerminationRunsOnceWhetherProducerFinishesOrConsumerStops)
{
    {
        auto [stream, out] = AsyncStream<int>::make();
        int terminations = 0;
        out.onTermination([&] { ++terminations; });
        out.finish();
        // Cancelling after finish does not run the handler a second time.
        stream.cancel();
        EXPECT_EQ(terminations, 1);
    }
    {
        int terminations = 0;
        AsyncStream<int>::Continuation out;
        {
            auto [stream, continuation] = AsyncStream<int>::make();
            out = continuation;
            out.onTermination([&] { ++terminations; });
            out.yield(1);
        } // the consumer lets go of the stream
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(out.isTerminated());
        // Once the consumer has gone, yield refuses values, and a later finish adds no second
        // termination.
        EXPECT_FALSE(out.yield(2));
        out.finish();
        EXPECT_EQ(terminations, 1);
    }
}

TEST(AsyncStream, CancelledTokenStopsTheConsumerAndDropsWhatIsBuffered)
{
    CancellationToken token;
    auto [stream, out] = AsyncStream<int>::make(token);
    bool terminated = false;
    out.onTermination([&] { terminated = true; });
    StreamRecorder<int> recorder(std::move(stream));
    drainEventLoop();
    out.yield(1);
    // The cancel runs the handler at once and drops the buffered 1 before the recorder's
    // resumption runs, so it ends with no values and no error.
    token.cancel();
    EXPECT_TRUE(terminated);
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_TRUE(recorder.values().empty());
    EXPECT_FALSE(recorder.failed());
    EXPECT_FALSE(out.yield(2));
}

} // namespace async_stream_tests
