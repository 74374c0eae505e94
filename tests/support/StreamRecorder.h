/*
 * Runs a coroutine that pulls each value of an AsyncStream into a shared record until the stream
 * ends or throws. Tests then poll that record through waitUntil. The record is held by shared_ptr,
 * and the coroutine keeps its own copy, so it can outlive the recorder; the destructor cancels the
 * stream to end it.
 */
#pragma once

#include "AsyncTestHelpers.h"
#include "Async/AsyncStream.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// Consumes a stream in the background and keeps what it gives, for tests:
//
//   StreamRecorder<ServerSentEvent> events(client.stream(request, {}));
//   ASSERT_TRUE(events.waitForEnd());
//   EXPECT_EQ(events.values().size(), 3u);
template <class T>
class StreamRecorder {
public:
    explicit StreamRecorder(AsyncStream<T> stream) : d(std::make_shared<Shared>())
    {
        d->stream = std::move(stream);
        // The returned task is not kept; the coroutine runs on by itself with its copy of d.
        consume(d);
    }
    ~StreamRecorder() { d->stream.cancel(); }
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    const std::vector<T>& values() const { return d->values; }
    bool ended() const { return d->ended; }
    bool failed() const { return bool(d->error); }
    std::exception_ptr error() const { return d->error; }
    // The error the stream ended with, as E; nullptr when it ended otherwise.
    template <class E>
    const E* errorAs() const
    {
        if (!d->error)
            return nullptr;
        try {
            std::rethrow_exception(d->error);
        } catch (const E& e) {
            // The copy lives in typedError so the returned pointer stays valid until the next
            // errorAs call replaces it or the recorder goes away.
            d->typedError = std::make_shared<E>(e);
            return static_cast<const E*>(d->typedError.get());
        } catch (...) {
            return nullptr;
        }
    }

    bool waitForCount(std::size_t count, int timeoutMs = 60000) const
    {
        // Waiting stops early on end, then the count is checked again, so a stream that ends with
        // fewer values than asked for gives false.
        return waitUntil([this, count] { return d->values.size() >= count || d->ended; }, timeoutMs)
               && d->values.size() >= count;
    }
    bool waitForEnd(int timeoutMs = 60000) const
    {
        return waitUntil([this] { return d->ended; }, timeoutMs);
    }
    void cancel() { d->stream.cancel(); }

private:
    struct Shared {
        AsyncStream<T> stream;
        std::vector<T> values;
        bool ended = false;
        std::exception_ptr error;
        // Type-erased so errorAs can keep an error of any requested type.
        std::shared_ptr<void> typedError;
    };

    static QCoro::Task<> consume(std::shared_ptr<Shared> shared)
    {
        try {
            while (auto value = co_await shared->stream.next())
                shared->values.push_back(std::move(*value));
        } catch (...) {
            // The error is stored before ended is set, so a test that sees the end also sees the
            // failure.
            shared->error = std::current_exception();
        }
        shared->ended = true;
    }

    std::shared_ptr<Shared> d;
};
