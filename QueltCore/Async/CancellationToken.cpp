/*
 * Implements the shared cancellation state: a flag, callbacks kept by increasing id so they run in
 * registration order, and, for a child, a weak link to the parent and the id of the parent
 * callback that cancels it. Copies of a token share one State.
 */
#include "CancellationToken.h"

#include <vector>

struct CancellationToken::State {
    bool cancelled = false;
    // Ids start at 1, so 0 never names a registered callback and can be returned when none was
    // kept.
    CallbackId nextId = 1;
    std::map<CallbackId, std::function<void()>> callbacks;
    // Set on children: how to unregister from the parent.
    std::weak_ptr<State> parent;
    CallbackId parentCallback = 0;

    ~State()
    {
        // Runs only while the parent still exists; a cancelled parent has already taken its
        // callbacks out.
        if (auto p = parent.lock())
            p->callbacks.erase(parentCallback);
    }
};

CancellationToken::CancellationToken() : d(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) : d(std::move(state)) {}

bool CancellationToken::isCancelled() const
{
    return d->cancelled;
}

void CancellationToken::cancel() const
{
    if (d->cancelled)
        return;
    d->cancelled = true;
    // Callbacks may resume coroutines that touch this token again: take them out first.
    auto callbacks = std::move(d->callbacks);
    d->callbacks.clear();
    // Keeps the state alive while callbacks run, even if one of them drops the last other copy of
    // this token.
    auto keepAlive = d;
    for (auto& [id, callback] : callbacks)
        callback();
}

void CancellationToken::throwIfCancelled() const
{
    if (d->cancelled)
        throw CancellationError();
}

CancellationToken::CallbackId CancellationToken::onCancel(std::function<void()> callback) const
{
    if (d->cancelled) {
        callback();
        return 0;
    }
    const CallbackId id = d->nextId++;
    d->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancellationToken::removeCallback(CallbackId id) const
{
    d->callbacks.erase(id);
}

CancellationToken CancellationToken::child() const
{
    auto state = std::make_shared<State>();
    // A child of an already cancelled token starts cancelled and is not linked to the parent.
    if (d->cancelled) {
        state->cancelled = true;
        return CancellationToken(state);
    }
    std::weak_ptr<State> weakChild = state;
    state->parent = d;
    // Captured weakly so the parent does not keep the child alive. The parent link is cleared
    // first because, during the parent's cancel, its callbacks have already been taken out.
    state->parentCallback = onCancel([weakChild] {
        if (auto c = weakChild.lock()) {
            c->parent.reset();
            CancellationToken(c).cancel();
        }
    });
    return CancellationToken(state);
}
