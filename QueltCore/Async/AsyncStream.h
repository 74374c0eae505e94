#pragma once

#include "Async/CancellationToken.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// An asynchronous sequence of values with one consumer: what event streams hand out. The producer
// holds a Continuation (yield, finish with or without an error); the consumer
// holds the AsyncStream and awaits next() until it gives std::nullopt (the end) or throws the error
// the stream finished with.
//
//   auto [stream, continuation] = AsyncStream<int>::make(context.token);
//   while (auto value = co_await stream.next()) { ... }
//
// The consumer stops by calling cancel(), by letting go of the stream, or through the token given to
// make(): buffered values are dropped, later yields are ignored and a waiting next() gives the end.
// The termination handler runs exactly once, when the producer finishes or the consumer stops,
// whichever comes first; producers use it to abort their I/O.
//
// The buffer takes every value yielded. A stream made with a capacity also lets a producer that is
// faster than its consumer hold off: hasRoom() is false while `capacity` values wait, and
// `co_await continuation.room()` (or whenRoom) goes on once the consumer has taken the buffer down
// to half of that, or has stopped. A producer that reads from a socket stops reading meanwhile, so
// the socket slows the sender instead of the backlog filling memory.
//
// Main thread only. A waiting consumer is resumed from the event loop, never inside yield() or
// finish(), and so is a producer waiting for room, never inside next(): neither side is re-entered
// by the other.
template <class T>
class AsyncStream {
    struct State {
        std::deque<T> buffer;
        std::exception_ptr error;
        bool finished = false;   // nothing more will be yielded
        bool terminated = false; // the termination handler has run (or been dropped)
        bool cancelled = false;  // the consumer stopped
        bool resumePosted = false;
        std::size_t capacity = 0; // 0: producers never hold off
        std::coroutine_handle<> waiter;
        std::function<void()> onRoom; // a producer holding off
        std::function<void()> onTermination;
        std::optional<CancellationToken> token;
        CancellationToken::CallbackId tokenCallback = 0;

        void terminate()
        {
            if (terminated)
                return;
            terminated = true;
            if (token) {
                token->removeCallback(tokenCallback);
                token.reset();
            }
            if (auto handler = std::exchange(onTermination, nullptr))
                handler();
        }

        void wake(const std::shared_ptr<State>& self)
        {
            if (!waiter || resumePosted)
                return;
            resumePosted = true;
            auto resume = [self] {
                self->resumePosted = false;
                if (auto handle = std::exchange(self->waiter, nullptr))
                    handle.resume();
            };
            if (QCoreApplication::instance())
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(resume), Qt::QueuedConnection);
            else
                resume();
        }

        bool hasRoom() const { return capacity == 0 || cancelled || buffer.size() < capacity; }

        // The producer that held off goes on, on a later turn of the event loop.
        void releaseProducer()
        {
            auto handler = std::exchange(onRoom, nullptr);
            if (!handler)
                return;
            if (QCoreApplication::instance())
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(handler), Qt::QueuedConnection);
            else
                handler();
        }

        void taken()
        {
            if (onRoom && buffer.size() <= capacity / 2)
                releaseProducer();
        }

        void cancel(const std::shared_ptr<State>& self)
        {
            if (cancelled)
                return;
            cancelled = true;
            finished = true;
            buffer.clear();
            error = nullptr;
            terminate();
            wake(self);
            releaseProducer();
        }
    };

public:
    class Continuation {
    public:
        Continuation() = default;

        // Adds a value for the consumer; dropped (false) once the stream has finished or the
        // consumer has stopped.
        bool yield(T value) const
        {
            if (!d || d->finished)
                return false;
            d->buffer.push_back(std::move(value));
            d->wake(d);
            return true;
        }

        // Ends the stream after the buffered values; with an error, next() throws it after them.
        void finish(std::exception_ptr error = nullptr) const
        {
            if (!d || d->finished)
                return;
            d->finished = true;
            d->error = std::move(error);
            d->wake(d);
            d->terminate();
        }

        template <class E>
        void fail(E error) const
        {
            finish(std::make_exception_ptr(std::move(error)));
        }

        // False while the consumer has `capacity` values or more still to take.
        bool hasRoom() const { return !d || d->hasRoom(); }

        // Runs `handler` once there is room again (on a later turn of the event loop), or at once
        // when there is room now. One handler at a time; a newer one replaces it.
        void whenRoom(std::function<void()> handler) const
        {
            if (hasRoom()) {
                handler();
                return;
            }
            d->onRoom = std::move(handler);
        }

        struct RoomAwaiter {
            std::shared_ptr<State> d;
            bool await_ready() const noexcept { return !d || d->hasRoom(); }
            void await_suspend(std::coroutine_handle<> handle) const { d->onRoom = [handle] { handle.resume(); }; }
            void await_resume() const noexcept {}
        };

        // co_await continuation.room(): goes on once there is room (see whenRoom).
        RoomAwaiter room() const { return RoomAwaiter{d}; }

        // True once nothing yielded can reach the consumer any more.
        bool isTerminated() const { return !d || d->terminated; }
        bool isCancelled() const { return !d || d->cancelled; }

        // Runs once when the stream finishes or the consumer stops (at once when that already happened).
        void onTermination(std::function<void()> handler) const
        {
            if (!d || d->terminated) {
                if (handler)
                    handler();
                return;
            }
            d->onTermination = std::move(handler);
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::shared_ptr<State> state) : d(std::move(state)) {}
        std::shared_ptr<State> d;
    };

    // A new stream and the producing end of it. When `token` is given, its cancellation stops the
    // consumer side as cancel() does. `capacity` (0: none) is where hasRoom() turns false.
    static std::pair<AsyncStream, Continuation> make(std::optional<CancellationToken> token = std::nullopt,
                                                     std::size_t capacity = 0)
    {
        auto state = std::make_shared<State>();
        state->capacity = capacity;
        if (token) {
            std::weak_ptr<State> weak = state;
            state->token = token;
            state->tokenCallback = token->onCancel([weak] {
                if (auto s = weak.lock()) {
                    s->tokenCallback = 0;
                    s->cancel(s);
                }
            });
        }
        return {AsyncStream(state), Continuation(state)};
    }

    AsyncStream() = default;
    AsyncStream(AsyncStream&& other) noexcept : d(std::exchange(other.d, nullptr)) {}
    AsyncStream& operator=(AsyncStream&& other) noexcept
    {
        if (this != &other) {
            release();
            d = std::exchange(other.d, nullptr);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { release(); }

    struct NextAwaiter {
        std::shared_ptr<State> d;

        bool await_ready() const noexcept { return !d || !d->buffer.empty() || d->finished; }
        void await_suspend(std::coroutine_handle<> handle) const { d->waiter = handle; }
        std::optional<T> await_resume() const
        {
            if (!d)
                return std::nullopt;
            if (!d->buffer.empty()) {
                std::optional<T> value(std::move(d->buffer.front()));
                d->buffer.pop_front();
                d->taken();
                return value;
            }
            if (auto error = std::exchange(d->error, nullptr))
                std::rethrow_exception(error);
            return std::nullopt;
        }
    };

    // co_await stream.next(): the next value, std::nullopt at the end; throws the stream's error once.
    // One waiter at a time.
    NextAwaiter next() const { return NextAwaiter{d}; }

    // The consumer stops: buffered values are dropped and the producer's termination handler runs.
    void cancel() const
    {
        if (d)
            d->cancel(d);
    }

    bool isValid() const { return bool(d); }

private:
    explicit AsyncStream(std::shared_ptr<State> state) : d(std::move(state)) {}

    void release()
    {
        if (d)
            d->cancel(d);
        d.reset();
    }

    std::shared_ptr<State> d;
};
