#pragma once

#include "Networking/NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs the event loop until `done()` holds; false after `timeoutMs`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

// Delivers everything queued on the event loop right now (resumed stream consumers included).
inline void drainEventLoop()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Lets every reply of the shared network manager end and be deleted, so that a test leaves
// nothing in flight for the next one (or for the leak check at exit).
inline void settleNetwork(int timeoutMs = 3000)
{
    waitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return sharedNetworkManager().findChildren<QNetworkReply*>().isEmpty();
        },
        timeoutMs);
}

// Runs `task` to its end on the event loop and gives its result or rethrows its error; throws
// std::runtime_error("timed out") when it does not end within `timeoutMs`.
template <class T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(t);
            else
                o->value = co_await std::move(t);
        } catch (...) {
            o->error = std::current_exception();
        }
        o->done = true;
    }(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("timed out");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
