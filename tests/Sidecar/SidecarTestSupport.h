#pragma once

#include "Models/SidecarBootstrapError.h"
#include "Models/SidecarLaunchConfiguration.h"
#include "Models/SidecarRuntimeDescriptor.h"
#include "Async/CancellationToken.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace sidecar_test {

// What a coroutine ended with, recorded as it ends; the test's event loop keeps running meanwhile.
template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The SidecarBootstrapError it failed with, if that is how it failed.
    std::optional<SidecarBootstrapError> bootstrapError() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const SidecarBootstrapError& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
    bool cancelled() const { return isCancellation(error); }
};

template <class T>
QCoro::Task<> record(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Starts `task` and returns its outcome, to be waited for with finish().
template <class T>
std::shared_ptr<Outcome<T>> begin(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    record(std::move(task), outcome);
    return outcome;
}

// Bounds of the waits for an operation: far beyond what a loaded machine needs, only reached when
// the operation hangs.
constexpr int operationBoundMs = 120000;

// Runs the event loop until the task has ended (bounded); fails the test if it has not.
template <class T>
std::shared_ptr<Outcome<T>> finish(std::shared_ptr<Outcome<T>> outcome, int timeoutMs = operationBoundMs)
{
    const bool done = QTest::qWaitFor([&] { return outcome->done; }, timeoutMs);
    EXPECT_TRUE(done) << "the operation did not end within " << timeoutMs << " ms";
    return outcome;
}

template <class T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task, int timeoutMs = operationBoundMs)
{
    return finish(begin(std::move(task)), timeoutMs);
}

inline void runVoid(QCoro::Task<> task, int timeoutMs = operationBoundMs)
{
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await inner;
        *flag = true;
    };
    wrapper(std::move(task), done);
    const bool ended = QTest::qWaitFor([&] { return *done; }, timeoutMs);
    EXPECT_TRUE(ended) << "the operation did not end within " << timeoutMs << " ms";
}

// Sets an environment variable for one scope and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A process is gone once signal 0 no longer reaches it or it is a zombie waiting to be reaped.
bool processGone(qint64 pid);
bool waitUntilGone(qint64 pid, int timeoutMs);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// A launch configuration for the test engine (tests/testengine): one attempt, a 60-second
// deadline (the engine, built with sanitizers, may take seconds to start on a busy machine), 25 ms
// between polls. `fault` goes to TEST_ENGINE_FAULT; the engine logs
// its events to `logPath`.
SidecarLaunchConfiguration testEngineConfiguration(const QString& workingDirectory, const QString& logPath,
                                                   const QString& fault = {});

// Lines of the test engine's log that begin with `prefix`.
QList<QByteArray> logLines(const QString& logPath, const QByteArray& prefix);
// The numbers after `prefix` in those lines ("tool 123" → 123).
QList<qint64> loggedPids(const QString& logPath, const QByteArray& prefix);

// Starts a program outside this process's children (so only its pid links it to us), with the
// given variables laid over this environment. Returns its pid, or 0.
qint64 startDetached(const QString& program, const QStringList& arguments, const std::map<QString, QString>& environment,
                     const QString& workingDirectory);

} // namespace sidecar_test
