// The store against the real engine, offline: its model is a scripted TestModelServer.

#include "AppFeatureTestSupport.h"

#include "Sidecar/SidecarAPI.h"
#include "State/AppFeature+Reconciliation.h"
#include "TestModelServer.h"

#include "AsyncTestHelpers.h"
#include "EngineTurnSupport.h"

#include <gtest/gtest.h>

using namespace AppFeature;

namespace {

bool lists(const QList<OCSession>& sessions, const QString& id)
{
    return std::any_of(sessions.begin(), sessions.end(), [&](const OCSession& s) { return s.id == id; });
}

} // namespace

TEST(RealEngineChat, APromptIsAnsweredListedCachedAndDeleted)
{
    AppFeatureHarness harness;
    harness.reducer().providerKeySync.store.save(QStringLiteral("z-ai"), QStringLiteral("test-zai-key"));
    const Reducer reducer = harness.reducer();
    SidecarRuntimeDescriptor placeholder;
    if (reconcileSessionEffect(reducer, placeholder, QStringLiteral("s"), QStringLiteral("/p"), 0).isNone())
        GTEST_SKIP() << "the session re-read is not merged into this branch yet";

    TestModelServer model;
    model.enqueue(TestModelServer::Reply::text({QStringLiteral("Hel"), QStringLiteral("lo from the model")}, 20));
    RealEngine engine(model.configContent());
    ASSERT_TRUE(engine.started()) << engine.failure().toStdString();
    const QString folder = engine.projectDir();

    State initial;
    initial.language = AppLanguage::en;
    initial.hasCompletedOnboarding = true;
    initial.workspacePath = folder;
    initial.sidecarReady = true;
    initial.runtimeDescriptor = engine.descriptor();
    AppTestStore store(initial, reducer, Clock::live());
    store.setExhaustive(false);
    const auto until = [&](const std::function<bool()>& condition) {
        return store.runUntil([&] {
            store.skipReceivedActions();
            return condition();
        }, 90000);
    };

    store.send(actions::UpdateChatDraft{QStringLiteral("Say hello")});
    store.send(actions::SendChatDraft{});
    const auto answered = [&] {
        const State& s = store.state();
        if (s.isStreaming || !s.selection || s.messages.isEmpty())
            return false;
        const OCMessage& last = s.messages.last();
        return last.info.role == QStringLiteral("assistant") && last.isCompleted();
    };
    ASSERT_TRUE(until(answered)) << store.state().dump().toStdString();
    EXPECT_EQ(store.state().messages.last().textContent(), QStringLiteral("Hello from the model"));
    EXPECT_FALSE(store.state().lastError.has_value());

    const QString sessionID = store.state().selection->sessionID;
    EXPECT_TRUE(lists(store.state().sessions, sessionID));
    const auto cached = harness.reducer().sessionsCacheStore.load(folder);
    EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [&](const OCSession& s) { return s.id == sessionID; }));

    store.send(actions::RequestDeleteChat{sessionID});
    store.send(actions::ConfirmDeletion{});
    ASSERT_TRUE(until([&] { return !store.state().pendingDeletion && !lists(store.state().sessions, sessionID); }));
    EXPECT_FALSE(store.state().selection.has_value());
    const auto remaining = awaitTask(SidecarAPI::listSessions(engine.descriptor(), folder, 20));
    EXPECT_TRUE(std::none_of(remaining.begin(), remaining.end(), [&](const OCSession& s) { return s.id == sessionID; }));
    store.skipInFlightEffects();
}
