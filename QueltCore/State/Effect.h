#pragma once

#include "CancelID.h"
#include "EffectContext.h"
#include "EffectFailure.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class TaskGroup;

// Whether starting a cancellable effect first cancels the one already running under its id.
enum class CancelInFlight { no, yes };

// Where actions sent by effects go; implemented by the store's runtime.
template <class Action>
class ActionSink {
public:
    virtual ~ActionSink() = default;
    virtual void deliverFromEffect(Action action, const std::shared_ptr<TaskGroup>& group) = 0;
};

// The send function an effect receives. After its effect is cancelled (or the store is gone) it
// delivers nothing. Copies are cheap; calls must be made on the main thread.
template <class Action>
class Send {
public:
    Send(std::weak_ptr<ActionSink<Action>> sink, CancellationToken token, std::shared_ptr<TaskGroup> group)
        : m_sink(std::move(sink)), m_token(std::move(token)), m_group(std::move(group))
    {
    }

    void operator()(Action action) const
    {
        if (m_token.isCancelled())
            return;
        if (auto sink = m_sink.lock())
            sink->deliverFromEffect(std::move(action), m_group);
    }

    bool isCancelled() const { return m_token.isCancelled(); }

private:
    std::weak_ptr<ActionSink<Action>> m_sink;
    CancellationToken m_token;
    std::shared_ptr<TaskGroup> m_group;
};

// The outside work a reducer asks for. A value: building one does nothing; the store starts it.
//
// Coroutine rule for `run`: the operation is kept alive until its task ends, so a lambda's captures
// stay valid across co_await. Anything else the coroutine needs is taken by value.
//
// Failures: an operation holds no try/catch ladder. Whatever it throws (other than a cancellation,
// and unless its effect was cancelled) goes to the failure handler given to `run`, whose action is
// sent; a handler may return no action (it only logs). A failure with no handler is reported to
// the store: the live store logs one line, the test store fails the test.
template <class Action>
class Effect {
public:
    using Operation = std::function<QCoro::Task<>(Send<Action>, EffectContext)>;
    using FailureHandler = std::function<std::optional<Action>(const EffectFailure&)>;

    struct None {};
    struct SendAction {
        Action action;
    };
    struct Run {
        Operation operation;
        FailureHandler onFailure;
    };
    struct Merge {
        std::vector<Effect> children;
    };
    struct Cancel {
        CancelID id;
    };
    struct Cancellable {
        std::shared_ptr<const Effect> inner;
        CancelID id;
        CancelInFlight cancelInFlight;
    };
    using Node = std::variant<None, SendAction, Run, Merge, Cancel, Cancellable>;

    Effect() : m_node(None{}) {}

    static Effect none() { return Effect(); }
    // Delivered right after the current action, ahead of actions queued later.
    static Effect send(Action action) { return Effect(SendAction{std::move(action)}); }
    // An asynchronous operation; what it throws becomes the action `onFailure` makes.
    static Effect run(Operation operation, FailureHandler onFailure = {})
    {
        return Effect(Run{std::move(operation), std::move(onFailure)});
    }
    // Children start in order; a cancel among them applies before later siblings start.
    static Effect merge(std::vector<Effect> children) { return Effect(Merge{std::move(children)}); }
    template <class... Effects>
    static Effect merge(Effect first, Effects... rest)
    {
        return merge(std::vector<Effect>{std::move(first), std::move(rest)...});
    }
    static Effect cancel(CancelID id) { return Effect(Cancel{id}); }

    // Runs this effect under `id`; with CancelInFlight::yes, whatever runs under `id` is cancelled first.
    Effect cancellable(CancelID id, CancelInFlight cancelInFlight = CancelInFlight::no) const
    {
        return Effect(Cancellable{std::make_shared<const Effect>(*this), id, cancelInFlight});
    }

    const Node& node() const { return m_node; }
    bool isNone() const { return std::holds_alternative<None>(m_node); }

private:
    explicit Effect(Node node) : m_node(std::move(node)) {}
    Node m_node;
};
