// Share links of the open chat against the test cloud.

#include "AppFeatureCloudTestSupport.h"

namespace app_feature_share_tests {

using namespace AppFeature;

namespace {

State sharingState(const CloudReducerHarness& h)
{
    State state;
    state.language = AppLanguage::en;
    state.setCloudContext(h.signedInContext());
    state.selection = Selection::chat(QStringLiteral("s1"));
    return state;
}

} // namespace

TEST(AppFeatureShare, TheOpenChatsLinkIsShownUntilCleared)
{
    CloudReducerHarness h;
    const QByteArray answer =
        R"({"token":"t","url":"https://share.example/s/t","expiresAt":1.5,"role":"viewer","sessionId":"s1"})";
    // The reply is scripted for chat s1's share path, and the same bytes are decoded below into
    // the expected ShareCreated. The action's payload must therefore equal the parsed reply field
    // for field.
    h.cloud.cloud.respond("POST", "v1/sync/sessions/s1/share", answer);
    auto store = h.store(sharingState(h));
    store->send(actions::ShareCurrentSession{});
    store->receive(actions::ShareCreated{json::decode<SessionShare>(answer)},
                   [](State& s) { s.activeShareLink = QStringLiteral("https://share.example/s/t"); }, 20'000);
    // The share request's body carries only the role, and the role is always viewer.
    EXPECT_EQ(h.cloud.cloud.lastJsonBody(), (QJsonObject{{"role", "viewer"}}));
    store->send(actions::ClearShareLink{}, [](State& s) { s.activeShareLink.reset(); });
}

TEST(AppFeatureShare, AFailedShareShowsTheBannerAndKeepsTheLink)
{
    CloudReducerHarness h;
    // The 500 status and the body "boom" turn into the message below. The reducer prefixes it with
    // "Share failed: " and stores it in lastError. It leaves the old activeShareLink in place,
    // because the expectation changes only lastError.
    h.cloud.cloud.fail("POST", "v1/sync/sessions/s1/share", 500, "boom");
    State state = sharingState(h);
    state.activeShareLink = QStringLiteral("https://share.example/old");
    auto store = h.store(state);
    store->send(actions::ShareCurrentSession{});
    const QString message = QStringLiteral("Cloud API request failed with status 500: boom");
    store->receive(actions::ShareFailed{message},
                   [&](State& s) { s.lastError = QStringLiteral("Share failed: ") + message; },
        20'000);
}

TEST(AppFeatureShare, NothingIsAskedWithoutAnOpenChatOrACloudContext)
{
    CloudReducerHarness h;
    State noChat = sharingState(h);
    noChat.selection.reset();
    State noCloud = sharingState(h);
    noCloud.setCloudContext(std::nullopt);
    for (const State& state : {noChat, noCloud}) {
        auto store = h.store(state);
        store->send(actions::ShareCurrentSession{});
        EXPECT_EQ(store->runningEffects(), 0);
    }
    EXPECT_TRUE(h.cloud.cloud.requests().isEmpty());
}

} // namespace app_feature_share_tests
