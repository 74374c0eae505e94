#pragma once

#include <coroutine>
#include <memory>
#include <vector>

struct AsyncEventState {
    bool set = false;
    std::vector<std::coroutine_handle<>> waiters;
};

// A one-time event coroutines can wait on: `co_await event;` returns once set() has been called.
// Main-thread only. Waiters are resumed synchronously inside set(), in the order they began waiting.
class AsyncEvent {
public:
    bool isSet() const { return d->set; }

    void set() const
    {
        if (d->set)
            return;
        d->set = true;
        auto waiters = std::move(d->waiters);
        d->waiters.clear();
        auto keepAlive = d;
        for (auto handle : waiters)
            handle.resume();
    }

    struct Awaiter {
        std::shared_ptr<AsyncEventState> d;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle) const;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{d}; }

private:
    std::shared_ptr<AsyncEventState> d = std::make_shared<AsyncEventState>();
};

inline bool AsyncEvent::Awaiter::await_ready() const noexcept
{
    return d->set;
}

inline void AsyncEvent::Awaiter::await_suspend(std::coroutine_handle<> handle) const
{
    d->waiters.push_back(handle);
}
