#pragma once

#include "EffectRuntime.h"

#include <QDebug>
#include <QObject>
#include <QPointer>

#include <deque>
#include <optional>
#include <type_traits>

// The application's state store. Lives on the main thread.
//
// send() queues the action; unless the store is already reducing, it drains the queue first-in
// first-out: reduce, start the returned effects, next action. A send made while reducing is
// queued, never reduced re-entrantly.
//
// Views observe the part of the state they show: observe(context, selector, callback) calls back
// at once, then after each drain in which the selected value changed. Actions sent from a callback
// are queued and reduced once every observer has been told, never re-entrantly.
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
        // Our errors' descriptions carry no secrets; the failure itself is dropped after the line.
        m_core->runtime->onUnhandledFailure = [](const EffectFailure& failure) {
            qWarning().noquote() << QStringLiteral("[QueltCode] Effect failed with no failure action: %1")
                                        .arg(failure.description);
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

    // `selector(const State&)` gives an equality-comparable value; `callback(const V&)` runs now and
    // whenever that value changed over a drain. It is removed when `context` is destroyed (or by
    // unobserve). Callbacks run on the main thread, in the order they were registered.
    template <class Selector, class Callback>
    ObserverId observe(QObject* context, Selector selector, Callback callback)
    {
        using V = std::decay_t<std::invoke_result_t<Selector&, const State&>>;
        Q_ASSERT(context);
        const ObserverId id = m_core->nextObserver++;
        auto observer = std::make_shared<Observer>();
        observer->context = context;
        observer->check = [selector = std::move(selector), callback = std::move(callback),
                           last = std::optional<V>()](const State& state) mutable {
            V value = selector(state);
            if (last && *last == value)
                return;
            last = value;
            callback(value);
        };
        std::weak_ptr<Core> weak = m_core;
        observer->connection = QObject::connect(context, &QObject::destroyed, [weak, id] {
            if (auto core = weak.lock())
                core->removeObserver(id);
        });
        m_core->observers.emplace(id, observer);
        m_core->notifyOne(*observer);
        return id;
    }
    void unobserve(ObserverId id) { m_core->removeObserver(id); }

    // At quit, before the network manager and the application object go away.
    void cancelAll() { m_core->runtime->cancelAll(); }
    int runningEffectCount() const { return m_core->runtime->runningCount(); }
    std::size_t observerCount() const { return m_core->observers.size(); }

private:
    struct Observer {
        QPointer<QObject> context;
        std::function<void(const State&)> check;
        QMetaObject::Connection connection;
        bool active = true;
    };

    struct Core {
        Core(State s, Reducer r, Clock clock)
            : state(std::move(s)), reducer(std::move(r)), runtime(std::make_shared<EffectRuntime<Action>>(std::move(clock)))
        {
        }
        ~Core()
        {
            for (auto& [id, observer] : observers)
                QObject::disconnect(observer->connection);
        }

        void enqueue(Action action, std::shared_ptr<TaskGroup> group, bool immediate)
        {
            group->retain();
            if (immediate && reducing)
                queue.insert(queue.begin() + qsizetype(immediatePosition++), {std::move(action), std::move(group)});
            else
                queue.push_back({std::move(action), std::move(group)});
            if (!reducing && !notifying)
                drain();
        }

        // Reduces everything queued, tells the observers, and goes on while they sent more.
        void drain()
        {
            while (!queue.empty()) {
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
                notifying = true;
                std::vector<std::shared_ptr<Observer>> current;
                current.reserve(observers.size());
                for (auto& [id, observer] : observers)
                    current.push_back(observer);
                for (auto& observer : current)
                    if (observer->active && observer->context)
                        observer->check(state);
                notifying = false;
            }
        }

        void removeObserver(ObserverId id)
        {
            auto it = observers.find(id);
            if (it == observers.end())
                return;
            QObject::disconnect(it->second->connection);
            it->second->active = false;
            observers.erase(it);
        }

        // The first call of a new observer; what it sends is reduced after it returns.
        void notifyOne(Observer& observer)
        {
            if (reducing || notifying) {
                observer.check(state);
                return;
            }
            notifying = true;
            observer.check(state);
            notifying = false;
            drain();
        }

        State state;
        Reducer reducer;
        std::shared_ptr<EffectRuntime<Action>> runtime;
        std::deque<std::pair<Action, std::shared_ptr<TaskGroup>>> queue;
        std::size_t immediatePosition = 0;
        bool reducing = false;
        bool notifying = false;
        std::map<ObserverId, std::shared_ptr<Observer>> observers;
        ObserverId nextObserver = 1;
    };

    std::shared_ptr<Core> m_core;
};
