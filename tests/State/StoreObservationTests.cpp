/*
 * Tests Store::observe. A selector picks a value from the State, and the callback runs at once
 * with the current value and after that only when the value changes. Only the value where a drain
 * of queued actions ended is delivered. A small reducer changes title, draft or a touch counter
 * separately, so a test can change one field while watching another. Observers belong to a context
 * QObject and go away when that object is destroyed or when unobserve is called with the id that
 * observe returned.
 */
#include "State/FieldList.h"
#include "State/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace store_observation_tests {

namespace {

struct SetTitle {
    QString title;
    bool operator==(const SetTitle&) const = default;
};
struct SetDraft {
    QString draft;
    bool operator==(const SetDraft&) const = default;
};
struct Touch {
    bool operator==(const Touch&) const = default;
};
using Action = std::variant<SetTitle, SetDraft, Touch>;

// Three fields, each changed by exactly one action.
struct State {
    QString title;
    QString draft;
    int touches = 0;
    bool operator==(const State&) const = default;
};

// Touch is the only remaining case of the variant, so the else branch counts touches.
Effect<Action> reduce(State& state, const Action& action)
{
    if (auto* set = std::get_if<SetTitle>(&action))
        state.title = set->title;
    else if (auto* draft = std::get_if<SetDraft>(&action))
        state.draft = draft->draft;
    else
        ++state.touches;
    return Effect<Action>::none();
}

struct Fixture : ::testing::Test {
    TestClock clock;
    Store<State, Action> store{State{}, reduce, clock.clock()};
    // Context object for observers in the fixture tests; it lives as long as the fixture.
    QObject view;
};

} // namespace

using StoreObservation = Fixture;

TEST_F(StoreObservation, AnObserverIsCalledAtOnceWithTheCurrentValue)
{
    store.send(SetTitle{QStringLiteral("first")});
    QStringList seen;
    store.observe(&view, [](const State& s) { return s.title; }, [&](const QString& title) { seen << title; });
    EXPECT_EQ(seen, QStringList{QStringLiteral("first")});
}

TEST_F(StoreObservation, AnObserverOfOneFieldIsNotCalledForAChangeOfAnother)
{
    QStringList seen;
    store.observe(&view, [](const State& s) { return s.title; }, [&](const QString& title) { seen << title; });
    store.send(SetDraft{QStringLiteral("typing")});
    store.send(Touch{});
    // An empty title equals the default, so the observer is not called.
    store.send(SetTitle{QString()}); // leaves the title equal
    EXPECT_EQ(seen.size(), 1);
    store.send(SetTitle{QStringLiteral("renamed")});
    // The first entry is the immediate call with the initial empty title.
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("renamed")}));
}

TEST_F(StoreObservation, AnObserverIsToldOncePerDrainWithTheFinalValue)
{
    // The first action's effect sends two more; the view sees only where the drain ended.
    Store<State, Action> chained(State{}, [](State& s, const Action& a) -> Effect<Action> {
        if (std::holds_alternative<Touch>(a)) {
            reduce(s, a);
            // The two merged sends are queued and reduced in the same drain that Touch started.
            return Effect<Action>::merge(Effect<Action>::send(SetTitle{QStringLiteral("a")}),
                                         Effect<Action>::send(SetTitle{QStringLiteral("b")}));
        }
        return reduce(s, a);
    }, clock.clock());
    QStringList seen;
    chained.observe(&view, [](const State& s) { return s.title; }, [&](const QString& title) { seen << title; });
    chained.send(Touch{});
    // "a" is never delivered: only the empty initial title and the final "b" are seen.
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("b")}));
}

TEST_F(StoreObservation, AnActionSentFromACallbackIsReducedAfterTheNotificationNotInsideIt)
{
    QStringList events;
    store.observe(&view, [](const State& s) { return s.title; }, [&](const QString& title) {
        events << QStringLiteral("title %1 begins").arg(title);
        if (title == QStringLiteral("go"))
            store.send(SetDraft{QStringLiteral("from callback")});
        events << QStringLiteral("title %1 ends, draft '%2'").arg(title, store.state().draft);
    });
    store.observe(&view, [](const State& s) { return s.draft; },
                  [&](const QString& draft) { events << QStringLiteral("draft '%1'").arg(draft); });
    // The two immediate calls from observe are cleared, so only what the send causes is recorded.
    events.clear();

    store.send(SetTitle{QStringLiteral("go")});
    // The draft observer runs only after the title callback has returned, with the value the
    // queued send produced.
    EXPECT_EQ(events, (QStringList{QStringLiteral("title go begins"), QStringLiteral("title go ends, draft ''"),
                                   QStringLiteral("draft 'from callback'")}));
    EXPECT_EQ(store.state().draft, QStringLiteral("from callback"));
}

TEST_F(StoreObservation, AnObserverIsRemovedWithItsContextObject)
{
    int calls = 0;
    auto context = std::make_unique<QObject>();
    // observerCount() counts the registered observers.
    store.observe(context.get(), [](const State& s) { return s.touches; }, [&](int) { ++calls; });
    EXPECT_EQ(store.observerCount(), 1u);
    // Destroying the context object removes its observer without an unobserve call.
    context.reset();
    EXPECT_EQ(store.observerCount(), 0u);
    store.send(Touch{});
    EXPECT_EQ(calls, 1); // only the first call
}

TEST_F(StoreObservation, UnobserveStopsTheCallbacks)
{
    int calls = 0;
    // observe returns the id that unobserve takes.
    const auto id = store.observe(&view, [](const State& s) { return s.touches; }, [&](int) { ++calls; });
    store.unobserve(id);
    store.send(Touch{});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store.observerCount(), 0u);
}

} // namespace store_observation_tests
