#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>
#include <map>
#include <memory>

// A cancellation signal shared by an effect and the I/O it starts.
// Main-thread only, like the store that owns it. Callbacks run synchronously inside cancel(),
// after the token is marked cancelled, each at most once.
class CancellationToken {
public:
    using CallbackId = quint64;

    CancellationToken();

    bool isCancelled() const;
    void cancel() const;
    void throwIfCancelled() const;

    // Runs `callback` when the token is cancelled (at once when it already is; then 0 is returned).
    CallbackId onCancel(std::function<void()> callback) const;
    void removeCallback(CallbackId id) const;

    // A token cancelled together with this one (and on its own). It unregisters itself from its
    // parent when its last copy goes away, so long-lived parents do not collect dead children.
    CancellationToken child() const;

    bool operator==(const CancellationToken& other) const { return d == other.d; }

private:
    struct State;
    explicit CancellationToken(std::shared_ptr<State> state);
    std::shared_ptr<State> d;
};

// Thrown by cancellation-aware waits (sleep, requests) when their token fires.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Whether a captured failure is a cancellation (which callers usually let pass silently).
inline bool isCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}
