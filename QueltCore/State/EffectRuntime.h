/*
 * Walks an Effect tree. Sends go out through deliverImmediate, merges start their children in
 * order, and cancellables open a registered Scope. Each Run drives its operation as a coroutine
 * under a token derived from its scope or the action's TaskGroup. Live runs are tracked in m_runs
 * and counted on every enclosing scope; when a scope's count reaches zero, scopeIdle drops its
 * registry entry. The owner must set the three callbacks before calling start.
 */
#pragma once

#include "Effect.h"
#include "Async/TaskGroup.h"

#include <map>
#include <unordered_map>

// Starts the effects a reducer returns and keeps the cancellation registry.
// Shared by the store and the test store; they differ only in where sent actions go.
//
// Registry entries carry a generation: an effect that ends removes only its own entry, never a
// newer effect registered under the same id since.
template <class Action>
class EffectRuntime : public ActionSink<Action>, public std::enable_shared_from_this<EffectRuntime<Action>> {
public:
    using Deliver = std::function<void(Action, std::shared_ptr<TaskGroup>)>;

    explicit EffectRuntime(Clock clock) : m_clock(std::move(clock)) {}

    // Effect::send: right after the action being reduced.
    Deliver deliverImmediate;
    // A running effect's send: at the back of the queue.
    Deliver deliverLater;
    // A failure no handler took (see Effect).
    std::function<void(const EffectFailure&)> onUnhandledFailure;

    // Every send from a running effect, including the action a failure handler returns, lands at
    // the back of the queue.
    void deliverFromEffect(Action action, const std::shared_ptr<TaskGroup>& group) override
    {
        deliverLater(std::move(action), group);
    }

    // A top-level effect has no enclosing scope, so its tokens derive from the group's.
    void start(const Effect<Action>& effect, const std::shared_ptr<TaskGroup>& group) { startNode(effect, group, nullptr); }

    void cancel(const CancelID& id)
    {
        auto it = m_registry.find(id);
        if (it == m_registry.end())
            return;
        // The entry is taken out before any token is cancelled, so the loop works on its own copy
        // and a later end of those scopes finds nothing to remove.
        auto scopes = std::move(it->second);
        m_registry.erase(it);
        for (auto& [generation, scope] : scopes)
            scope->token.cancel();
    }

    void cancelAll()
    {
        // Moving leaves m_registry in an unspecified state, hence the clear.
        auto registry = std::move(m_registry);
        m_registry.clear();
        for (auto& [id, scopes] : registry)
            for (auto& [generation, scope] : scopes)
                scope->token.cancel();
        // Tokens are copied first so m_runs is never iterated while a cancellation might erase
        // from it.
        std::vector<CancellationToken> runs;
        for (auto& [runId, token] : m_runs)
            runs.push_back(token);
        for (auto& token : runs)
            token.cancel();
    }

    int runningCount() const { return int(m_runs.size()); }
    bool isRegistered(const CancelID& id) const { return m_registry.contains(id); }
    const Clock& clock() const { return m_clock; }

private:
    // running counts live runs under this scope or any nested one, plus one while the scope is
    // starting. The parent links let a run update every enclosing scope.
    struct Scope {
        CancellationToken token;
        std::shared_ptr<Scope> parent;
        int running = 0;
        CancelID id;
        quint64 generation;
    };

    void startNode(const Effect<Action>& effect, const std::shared_ptr<TaskGroup>& group, const std::shared_ptr<Scope>& scope)
    {
        using E = Effect<Action>;
        const auto& node = effect.node();
        if (std::holds_alternative<typename E::None>(node)) {
            return;
        } else if (auto* send = std::get_if<typename E::SendAction>(&node)) {
            deliverImmediate(send->action, group);
        } else if (auto* merge = std::get_if<typename E::Merge>(&node)) {
            for (const auto& child : merge->children)
                startNode(child, group, scope);
        } else if (auto* cancelNode = std::get_if<typename E::Cancel>(&node)) {
            cancel(cancelNode->id);
        } else if (auto* cancellable = std::get_if<typename E::Cancellable>(&node)) {
            startCancellable(*cancellable, group, scope);
        } else if (auto* run = std::get_if<typename E::Run>(&node)) {
            startRun(*run, group, scope);
        }
    }

    void startCancellable(const typename Effect<Action>::Cancellable& node, const std::shared_ptr<TaskGroup>& group,
                          const std::shared_ptr<Scope>& parent)
    {
        // Done before the new scope registers, so only the older effects under the id are
        // cancelled.
        if (node.cancelInFlight == CancelInFlight::yes)
            cancel(node.id);
        // Its token is a child of the enclosing scope's token, or of the group's at top level.
        auto scope = std::make_shared<Scope>(Scope{
            (parent ? parent->token : group->token).child(), parent, 0, node.id, m_nextGeneration++});
        // Two registrations of one id coexist under distinct generations, e.g. 1 and 2; when the
        // first goes idle, only key 1 is erased.
        m_registry[node.id].emplace(scope->generation, scope);
        // Held while the inner effect starts, so a child finishing at once does not end the
        // registration before its siblings have started.
        ++scope->running;
        startNode(*node.inner, group, scope);
        // An inner effect with no runs, such as a plain send, ends the registration here at once.
        if (--scope->running == 0)
            scopeIdle(scope);
    }

    void startRun(const typename Effect<Action>::Run& run, const std::shared_ptr<TaskGroup>& group,
                  const std::shared_ptr<Scope>& scope)
    {
        CancellationToken token = (scope ? scope->token : group->token).child();
        const quint64 runId = m_nextRun++;
        m_runs.emplace(runId, token);
        // Paired with the release in finished, once the run's coroutine ends.
        group->retain();
        for (auto s = scope; s; s = s->parent)
            ++s->running;

        std::weak_ptr<EffectRuntime> weakSelf = this->weak_from_this();
        // Holds the runtime weakly. If the runtime is gone, scope counts still drop and the group
        // is still released, but no registry or run bookkeeping is touched.
        auto finished = [weakSelf, runId, group, scope] {
            auto self = weakSelf.lock();
            if (self)
                self->m_runs.erase(runId);
            for (auto s = scope; s; s = s->parent)
                if (--s->running == 0 && self)
                    self->scopeIdle(s);
            group->release();
        };
        auto unhandled = [weakSelf](const EffectFailure& failure) {
            auto self = weakSelf.lock();
            if (self && self->onUnhandledFailure)
                self->onUnhandledFailure(failure);
        };
        // The weak sink makes sends after the runtime is destroyed do nothing.
        Send<Action> send(std::weak_ptr<ActionSink<Action>>(weakSelf), token, group);
        drive(run.operation, run.onFailure, std::move(send), EffectContext{token, m_clock}, std::move(unhandled),
              std::move(finished));
    }

    void scopeIdle(const std::shared_ptr<Scope>& scope)
    {
        auto it = m_registry.find(scope->id);
        if (it == m_registry.end())
            return;
        auto entry = it->second.find(scope->generation);
        if (entry != it->second.end() && entry->second == scope)
            it->second.erase(entry);
        if (it->second.empty())
            m_registry.erase(it);
    }

    // Parameters by value: the coroutine frame owns the operation (and its lambda captures).
    static QCoro::Task<> drive(typename Effect<Action>::Operation operation,
                               typename Effect<Action>::FailureHandler onFailure, Send<Action> send,
                               EffectContext context, std::function<void(const EffectFailure&)> unhandled,
                               std::function<void()> finished)
    {
        std::exception_ptr error;
        try {
            co_await operation(send, context);
        } catch (...) {
            error = std::current_exception();
        }
        // A cancelled effect ends silently, whatever its aborted I/O threw.
        if (error && !isCancellation(error) && !context.isCancelled()) {
            const EffectFailure failure{describeFailure(error), error};
            if (onFailure) {
                if (auto action = onFailure(failure))
                    send(std::move(*action));
            } else {
                unhandled(failure);
            }
        }
        // Reached on every path out of the operation, success or failure.
        finished();
    }

    Clock m_clock;
    std::unordered_map<CancelID, std::map<quint64, std::shared_ptr<Scope>>> m_registry;
    std::map<quint64, CancellationToken> m_runs;
    quint64 m_nextGeneration = 1;
    quint64 m_nextRun = 1;
};
