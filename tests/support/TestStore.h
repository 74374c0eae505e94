#pragma once

#include "TestDescribe.h"

#include "State/EffectRuntime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <deque>

// Drives a reducer step by step and asserts every state change and every action its effects send.
//
//   TestStore<State, Action> store(State{}, reducer, clock.clock());
//   store.send(Action{Increment{}}, [](State& s) { s.count = 1; });
//   store.receive(Action{Loaded{42}}, [](State& s) { s.value = 42; });
//
// Failures name the action's case and print values through their declared fields, secrets redacted.
// An effect failure that no failure handler takes fails the test with its description.
//
// Exhaustive by default: the test fails when actions it did not receive are left over, or effects
// still run at the end (unless skipInFlightEffects()). In non-exhaustive mode a mutation only has to
// hold on the new state, receive() skips actions that do not match, and leftovers are allowed.
template <class State, class Action>
class TestStore {
public:
    using Reducer = std::function<Effect<Action>(State&, const Action&)>;
    using Mutation = std::function<void(State&)>;

    TestStore(State initial, Reducer reducer, Clock clock)
        : m_state(std::move(initial)), m_reducer(std::move(reducer)),
          m_runtime(std::make_shared<EffectRuntime<Action>>(std::move(clock)))
    {
        m_runtime->deliverImmediate = [this](Action action, std::shared_ptr<TaskGroup> group) {
            group->retain();
            m_received.insert(m_received.begin() + qsizetype(m_immediatePosition++), {std::move(action), std::move(group)});
        };
        m_runtime->deliverLater = [this](Action action, std::shared_ptr<TaskGroup> group) {
            group->retain();
            m_received.push_back({std::move(action), std::move(group)});
        };
        m_runtime->onUnhandledFailure = [](const EffectFailure& failure) {
            ADD_FAILURE() << "Effect failed with no failure action: " << failure.description.toStdString();
        };
    }

    ~TestStore()
    {
        if (m_exhaustive) {
            if (!m_received.empty()) {
                QStringList actions;
                for (const auto& [action, group] : m_received)
                    actions << testing_describe::describe(action);
                ADD_FAILURE() << "Unasserted received action" << (actions.size() > 1 ? "s" : "") << ": "
                              << actions.join(QStringLiteral(", ")).toStdString();
            }
            if (!m_skipInFlight && m_runtime->runningCount() > 0)
                ADD_FAILURE() << m_runtime->runningCount() << " effect(s) still running at the end of the test";
        }
        m_runtime->cancelAll();
    }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    const State& state() const { return m_state; }
    void setExhaustive(bool exhaustive) { m_exhaustive = exhaustive; }
    void skipInFlightEffects() { m_skipInFlight = true; }
    void skipReceivedActions()
    {
        while (!m_received.empty())
            reduceReceivedFront();
    }
    int runningEffects() const { return m_runtime->runningCount(); }
    std::size_t pendingReceived() const { return m_received.size(); }

    StoreTask send(Action action, Mutation mutation = {})
    {
        if (m_exhaustive && !m_received.empty())
            ADD_FAILURE() << "send while " << m_received.size() << " received action(s) are unasserted, first: "
                          << testing_describe::describe(m_received.front().first).toStdString();
        auto group = std::make_shared<TaskGroup>();
        group->retain();
        reduceAndAssert(action, group, mutation);
        group->release();
        return StoreTask(group);
    }

    // Waits (running the event loop) up to `timeoutMs` for the next received action.
    void receive(const Action& expected, Mutation mutation = {}, int timeoutMs = 2000)
    {
        receiveMatching([&](const Action& a) { return a == expected; }, testing_describe::describe(expected), mutation,
                        timeoutMs);
    }

    // Matches by case only: the received action holds the alternative `Case`.
    template <class Case>
    void receive(Mutation mutation = {}, int timeoutMs = 2000)
    {
        receiveMatching([](const Action& a) { using std::holds_alternative; return holds_alternative<Case>(a); }, caseNameOf<Case>(), mutation,
                        timeoutMs);
    }

    void receiveMatching(const std::function<bool(const Action&)>& matches, const QString& description,
                         Mutation mutation = {}, int timeoutMs = 2000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (!m_received.empty()) {
                if (matches(m_received.front().first)) {
                    auto [action, group] = std::move(m_received.front());
                    m_received.pop_front();
                    reduceAndAssert(action, group, mutation);
                    group->release();
                    return;
                }
                if (m_exhaustive) {
                    ADD_FAILURE() << "Expected to receive " << description.toStdString() << " but received "
                                  << testing_describe::describe(m_received.front().first).toStdString();
                    return;
                }
                reduceReceivedFront();
            }
            if (timer.elapsed() > timeoutMs) {
                ADD_FAILURE() << "Timed out after " << timeoutMs << " ms waiting to receive " << description.toStdString();
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_received.empty())
                QThread::msleep(1);
        }
    }

    // Runs the event loop until `condition` holds or the time is up; answers whether it held.
    bool runUntil(const std::function<bool()>& condition, int timeoutMs = 2000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

private:
    void reduceReceivedFront()
    {
        auto [action, group] = std::move(m_received.front());
        m_received.pop_front();
        m_immediatePosition = 0;
        m_runtime->start(m_reducer(m_state, action), group);
        group->release();
    }

    void reduceAndAssert(const Action& action, const std::shared_ptr<TaskGroup>& group, const Mutation& mutation)
    {
        State before = m_state;
        m_immediatePosition = 0;
        Effect<Action> effect = m_reducer(m_state, action);
        if (m_exhaustive) {
            State expected = before;
            if (mutation)
                mutation(expected);
            if (!(expected == m_state))
                ADD_FAILURE() << "State after " << actionCaseName(action).toStdString() << " differs:\n"
                              << testing_describe::diff(expected, m_state).toStdString();
        } else if (mutation) {
            State expected = m_state;
            mutation(expected);
            if (!(expected == m_state))
                ADD_FAILURE() << "State after " << actionCaseName(action).toStdString() << " differs:\n"
                              << testing_describe::diff(expected, m_state).toStdString();
        }
        m_runtime->start(effect, group);
    }

    State m_state;
    Reducer m_reducer;
    std::shared_ptr<EffectRuntime<Action>> m_runtime;
    std::deque<std::pair<Action, std::shared_ptr<TaskGroup>>> m_received;
    std::size_t m_immediatePosition = 0;
    bool m_exhaustive = true;
    bool m_skipInFlight = false;
};
