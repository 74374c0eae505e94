#pragma once

#include "Async/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

// The value of one awaited request, or the failure it ended with.
//
// C++ allows no co_await inside a catch handler, so a failure that leads to another request (a 404
// that means "create it first", a 401 that means "sign in again") is captured first and looked at
// afterwards:
//
//   Outcome<Profile> profile = co_await capture(api.profile(token));
//   if (const auto* error = profile.errorAs<CloudAPIError>(); error && error->httpStatusCode() == 404)
//       co_return co_await recover(...);
//   co_return profile.value(); // any other failure is rethrown here
//
// A cancellation is never captured: capture() lets it pass, so a cancelled caller stops at once.
template <class T>
class Outcome {
public:
    static Outcome success(T value)
    {
        Outcome outcome;
        outcome.m_value.emplace(std::move(value));
        return outcome;
    }
    static Outcome failure(std::exception_ptr error)
    {
        Outcome outcome;
        outcome.m_error = std::move(error);
        return outcome;
    }

    bool hasValue() const { return m_value.has_value(); }

    // The value; the captured failure is rethrown.
    const T& value() const&
    {
        rethrowIfFailed();
        return *m_value;
    }
    T value() &&
    {
        rethrowIfFailed();
        return std::move(*m_value);
    }

    // The captured failure; null when there is a value.
    std::exception_ptr error() const { return m_error; }

    // The failure as an E (or a type derived from it); null when there is a value or the failure is
    // of another type. The pointer stays valid as long as this outcome (or a copy) holds the failure.
    template <class E>
    const E* errorAs() const
    {
        if (!m_error)
            return nullptr;
        try {
            std::rethrow_exception(m_error);
        } catch (const E& error) {
            return &error;
        } catch (...) {
            return nullptr;
        }
    }

private:
    void rethrowIfFailed() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw std::logic_error("Outcome holds neither a value nor a failure");
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template <>
class Outcome<void> {
public:
    static Outcome success() { return Outcome(); }
    static Outcome failure(std::exception_ptr error)
    {
        Outcome outcome;
        outcome.m_error = std::move(error);
        return outcome;
    }

    bool hasValue() const { return !m_error; }
    void value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }
    std::exception_ptr error() const { return m_error; }

    template <class E>
    const E* errorAs() const
    {
        if (!m_error)
            return nullptr;
        try {
            std::rethrow_exception(m_error);
        } catch (const E& error) {
            return &error;
        } catch (...) {
            return nullptr;
        }
    }

private:
    std::exception_ptr m_error;
};

// Awaits `task` and keeps its failure as data. CancellationError is rethrown, not captured.
template <class T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Outcome<void>::success();
        } else {
            T value = co_await std::move(task);
            co_return Outcome<T>::success(std::move(value));
        }
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        co_return Outcome<T>::failure(std::current_exception());
    }
}
