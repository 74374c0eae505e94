#pragma once

#include "EffectRuntime.h"

#include <deque>

// The application's state store. Lives on the main thread.
//
// send() queues the action; unless the store is already reducing, it drains the queue first-in
// first-out: reduce, start the returned effects, next action. A send made while reducing is
// queued, never reduced re-entrantly. Observers are told once per drain.
template <class State, class Action>
class Store {
public:
    using Reducer = std::function<Effect<Action>(State&, const Action&)>;
    using ObserverId = int;

    Store(State initial, Reducer reducer, Clock clock = Clock::live())
        : m_core(std::make_shared<Core>(std::move(initial), std::move(reducer), std::move(clock)))
    {
        std::weak_ptr<Core> weak = m_core;
        m_core->runtime->deliverImmediate = [weak](Action action, std::shared_ptr<TaskGroup> group) {
            if (auto core = weak.lock())
                core->enqueue(std::move(action), std::move(group), true);
        };
        m_core->runtime->deliverLater = [weak](Action action, std::shared_ptr<TaskGroup> group) {
            if (auto core = weak.lock())
                core->enqueue(std::move(action), std::move(group), false);
        };
    }

    ~Store() { cancelAll(); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const State& state() const { return m_core->state; }

    StoreTask send(Action action)
    {
        auto group = std::make_shared<TaskGroup>();
        m_core->enqueue(std::move(action), group, false);
        return StoreTask(group);
    }

    ObserverId subscribe(std::function<void()> observer)
    {
        const ObserverId id = m_core->nextObserver++;
        m_core->observers.emplace(id, std::move(observer));
        return id;
    }
    void unsubscribe(ObserverId id) { m_core->observers.erase(id); }

    // At quit, before the network manager and the application object go away.
    void cancelAll() { m_core->runtime->cancelAll(); }
    int runningEffectCount() const { return m_core->runtime->runningCount(); }

private:
    struct Core {
        Core(State s, Reducer r, Clock clock)
            : state(std::move(s)), reducer(std::move(r)), runtime(std::make_shared<EffectRuntime<Action>>(std::move(clock)))
        {
        }

        void enqueue(Action action, std::shared_ptr<TaskGroup> group, bool immediate)
        {
            group->retain();
            if (immediate && reducing)
                queue.insert(queue.begin() + qsizetype(immediatePosition++), {std::move(action), std::move(group)});
            else
                queue.push_back({std::move(action), std::move(group)});
            if (!reducing)
                drain();
        }

        void drain()
        {
            reducing = true;
            while (!queue.empty()) {
                auto [action, group] = std::move(queue.front());
                queue.pop_front();
                immediatePosition = 0;
                Effect<Action> effect = reducer(state, action);
                runtime->start(effect, group);
                group->release();
            }
            reducing = false;
            auto current = observers;
            for (auto& [id, observer] : current)
                observer();
        }

        State state;
        Reducer reducer;
        std::shared_ptr<EffectRuntime<Action>> runtime;
        std::deque<std::pair<Action, std::shared_ptr<TaskGroup>>> queue;
        std::size_t immediatePosition = 0;
        bool reducing = false;
        std::map<ObserverId, std::function<void()>> observers;
        ObserverId nextObserver = 1;
    };

    std::shared_ptr<Core> m_core;
};
