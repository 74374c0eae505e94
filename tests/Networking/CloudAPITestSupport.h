#pragma once

#include "TestCloudServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

// Runs a task to its end on a nested event loop, bounded in time. Unlike QCoro::waitFor it keeps a
// thrown exception (the operations fail by throwing) and never hangs a test.
namespace cloud_test {

template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct Outcome {
    std::optional<ValueOf<T>> value;
    std::exception_ptr error;
    bool finished = false;
};

template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task, QPointer<QEventLoop> loop = {})
{
    auto outcome = std::make_shared<Outcome<T>>();
    auto body = [](QCoro::Task<T> pending, std::shared_ptr<Outcome<T>> out, QPointer<QEventLoop> l) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(pending);
                out->value.emplace();
            } else {
                out->value = co_await std::move(pending);
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->finished = true;
        if (l)
            l->quit();
    };
    body(std::move(task), outcome, loop);
    return outcome;
}

template <class T>
Outcome<T> run(QCoro::Task<T> task, int timeoutMs = 60'000)
{
    QEventLoop loop;
    auto outcome = start(std::move(task), QPointer<QEventLoop>(&loop));
    if (!outcome->finished) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Replies are let go with deleteLater() inside the nested loop; no outer loop runs in a test to
    // delete them, so do it here rather than leave them to pile up until the process ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return *outcome;
}

// The task's value; its exception is rethrown, a time-out is a runtime_error.
template <class T>
T await(QCoro::Task<T> task, int timeoutMs = 60'000)
{
    Outcome<T> outcome = run(std::move(task), timeoutMs);
    if (!outcome.finished)
        throw std::runtime_error("the task did not finish in time");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// The exception of type E the task failed with; empty when it succeeded or failed otherwise.
template <class E, class T>
std::optional<E> failure(QCoro::Task<T> task, int timeoutMs = 60'000)
{
    Outcome<T> outcome = run(std::move(task), timeoutMs);
    if (!outcome.error)
        return std::nullopt;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

inline QJsonObject jsonObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// An object's keys, sorted, to compare what a body holds without its values.
inline QStringList keysOf(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// What every request to the cloud's API carries: its method and target, JSON accepted, and a JSON
// body only where one is expected.
struct Expected {
    QByteArray method;
    QByteArray target;
    bool jsonBody = false;
};

inline void expectRequest(const TestCloudServer::Request& request, const Expected& expected)
{
    EXPECT_EQ(request.method, expected.method);
    EXPECT_EQ(request.target, expected.target);
    EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
    if (expected.jsonBody) {
        EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    } else {
        EXPECT_FALSE(request.hasHeader("content-type"));
        EXPECT_TRUE(request.body.isEmpty());
    }
}

} // namespace cloud_test
