/*
 * Pins the wire format of the relay answers and session-share records. Times here are plain JSON
 * numbers, whole or fractional, not ISO text, and message bodies are JSON text carried inside a
 * string. The first test round-trips captured answers exactly. The second covers absent, null and
 * extra keys with expectDecodes. The third checks that broken answers fail as a whole at the named
 * path. Several fixtures carry tokens, which reach failure output only through the redacting
 * helpers.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/RemoteControlModels.h"

namespace remote_control_models_tests {

using namespace cloudtest;

TEST(RemoteControlModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    // lastSeen keeps its .5 fraction through decode and encode, so the field holds a
    // floating-point number rather than whole seconds.
    expectCanonical("discovered desktop", R"({"sessionId":"ses_1","sessionTitle":"Fix login","deviceName":"Ada's MacBook",
        "projectName":"shop","online":true,"lastSeen":1776852900.5})",
                    DiscoveredMac{QStringLiteral("ses_1"), QStringLiteral("Fix login"), QStringLiteral("Ada's MacBook"),
                                  QStringLiteral("shop"), true, 1776852900.5});
    // expiresAt arrives as a whole number and url as plain text; neither is parsed into a date or
    // address type.
    expectCanonical("open", R"({"code":"K7Q-2MX","desktopToken":"rdt_live_1","expiresAt":1776853800,"url":"https://r.example.com/K7Q-2MX"})",
                    RelayOpenResult{QStringLiteral("K7Q-2MX"), QStringLiteral("rdt_live_1"), 1776853800,
                                    QStringLiteral("https://r.example.com/K7Q-2MX")});
    expectCanonical("attach", R"({"remoteToken":"rrt_live_2","sessionId":"ses_1"})",
                    RelayAttachResult{QStringLiteral("rrt_live_2"), QStringLiteral("ses_1")});
    expectCanonical("register", R"({"desktopToken":"rdt_live_3","sessionId":"ses_1","code":"K7Q"})",
                    RelayRegisterResult{QStringLiteral("rdt_live_3"), QStringLiteral("ses_1"), QStringLiteral("K7Q")});
    // An empty token is a token.
    expectCanonical("register with an empty token", R"({"desktopToken":"","sessionId":"ses_1"})",
                    RelayRegisterResult{QString(), QStringLiteral("ses_1"), std::nullopt});
    // In one answer, seq is an integer and createdAt is a fractional number.
    expectCanonical("push", R"({"id":"msg_9","seq":41,"dir":"desktop-to-remote","createdAt":1776852901.25})",
                    RelayPushResult{QStringLiteral("msg_9"), 41, QStringLiteral("desktop-to-remote"), 1776852901.25});
    // Each item's body is a string holding escaped JSON. It decodes to the unescaped text and is
    // kept as text, so its inner keys are not checked here. The cursor, 43, equals the seq of the
    // last item.
    expectCanonical("pull", R"({"sessionId":"ses_1","cursor":43,"items":[
        {"id":"msg_10","seq":42,"dir":"remote-to-desktop","body":"{\"type\":\"text\",\"text\":\"run the tests\"}","createdAt":1776852902},
        {"id":"msg_11","seq":43,"dir":"remote-to-desktop","body":"{\"type\":\"approval\",\"requestId\":\"per_1\",\"reply\":\"always\"}","createdAt":1776852903.75}]})",
                    RelayPullResult{QStringLiteral("ses_1"), 43,
                                    {RelayPullItem{QStringLiteral("msg_10"), 42, QStringLiteral("remote-to-desktop"),
                                                   QStringLiteral(R"({"type":"text","text":"run the tests"})"), 1776852902},
                                     RelayPullItem{QStringLiteral("msg_11"), 43, QStringLiteral("remote-to-desktop"),
                                                   QStringLiteral(R"({"type":"approval","requestId":"per_1","reply":"always"})"),
                                                   1776852903.75}}});
    // A negative cursor and an empty items list are accepted; -1 is passed through unchanged.
    expectCanonical("empty pull", R"({"sessionId":"ses_1","cursor":-1,"items":[]})",
                    RelayPullResult{QStringLiteral("ses_1"), -1, {}});
    // online false and lastSeen 0 are written back, not dropped as defaults.
    expectCanonical("status", R"({"online":false,"lastSeen":0,"sessionId":"ses_1"})",
                    RelayStatusResult{false, 0, QStringLiteral("ses_1")});
    expectCanonical("share", R"({"token":"shr_live_4","url":"https://share.example.com/s/shr_live_4","expiresAt":1777457700,
        "role":"editor","sessionId":"ses_1"})",
                    SessionShare{QStringLiteral("shr_live_4"), QStringLiteral("https://share.example.com/s/shr_live_4"),
                                 1777457700, QStringLiteral("editor"), QStringLiteral("ses_1")});
    expectCanonical("join", R"({"sessionId":"ses_1","role":"viewer"})",
                    ShareJoinResult{QStringLiteral("ses_1"), QStringLiteral("viewer")});
}

TEST(RemoteControlModels, AbsentOptionalsAndExtraKeys)
{
    // Both token and code are unset. The next two bodies show that absence and null decode alike.
    const RelayRegisterResult bare{std::nullopt, QStringLiteral("ses_1"), std::nullopt};
    expectDecodes("register with only a session", R"({"sessionId":"ses_1"})", bare);
    expectDecodes("register with null token and code", R"({"sessionId":"ses_1","desktopToken":null,"code":null})", bare);
    // The encoded form leaves both unset keys out, matching a body that has only sessionId.
    EXPECT_TRUE(json::toJson(bare) == json::parse(R"({"sessionId":"ses_1"})")) << text(json::toJson(bare));

    // Unknown keys ttl and meta are ignored on decode. expectDecodes is used because they would
    // not be written back.
    expectDecodes("pull item with extra keys", R"({"id":"m","seq":1,"dir":"d","body":"{}","createdAt":2,"ttl":60,"meta":{}})",
                  RelayPullItem{QStringLiteral("m"), 1, QStringLiteral("d"), QStringLiteral("{}"), 2});

    // An unset projectName and an empty QString are unequal, so optional text keeps absence apart
    // from emptiness.
    DiscoveredMac absent{QStringLiteral("s"), std::nullopt, QStringLiteral("d"), std::nullopt, true, 1};
    DiscoveredMac empty = absent;
    empty.projectName = QString();
    EXPECT_FALSE(absent == empty);
}

TEST(RemoteControlModels, BrokenAnswersFailAsAWhole)
{
    // A failure in the second item reports [1], so one bad item fails the whole list. A cursor of
    // 1.5 is not an integer, an ISO text fails where a number is expected, "yes" is not taken as a
    // Boolean, and a top-level array fails at $ itself.
    expectFailures({
        {"register without a session, token present", as<RelayRegisterResult>(), R"({"desktopToken":"rdt_live_SECRET"})",
         "$.sessionId", "missing required key"},
        {"pull without items", as<RelayPullResult>(), R"({"sessionId":"s","cursor":1})", "$.items", "missing required key"},
        {"pull with null items", as<RelayPullResult>(), R"({"sessionId":"s","cursor":1,"items":null})", "$.items",
         "required value is null"},
        {"pull item without its time", as<RelayPullResult>(),
         R"({"sessionId":"s","cursor":1,"items":[{"id":"m","seq":1,"dir":"d","body":"{}","createdAt":1},
             {"id":"m2","seq":2,"dir":"d","body":"{}"}]})",
         "$.items[1].createdAt", "missing required key"},
        {"body as a nested object", as<RelayPullItem>(), R"({"id":"m","seq":1,"dir":"d","body":{"type":"text"},"createdAt":1})",
         "$.body", "expected a string"},
        {"cursor with a fraction", as<RelayPullResult>(), R"({"sessionId":"s","cursor":1.5,"items":[]})", "$.cursor",
         "expected an integer"},
        {"time as an ISO text", as<SessionShare>(),
         R"({"token":"t","url":"u","expiresAt":"2026-04-29T10:15:00Z","role":"viewer","sessionId":"s"})", "$.expiresAt",
         "expected a number"},
        {"online as text", as<RelayStatusResult>(), R"({"online":"yes","lastSeen":1,"sessionId":"s"})", "$.online",
         "expected a Boolean"},
        {"answer that is no object", as<RelayAttachResult>(), R"(["rrt_live_SECRET","s"])", "$", "expected an object"},
        {"token of the wrong type", as<RelayOpenResult>(),
         R"({"code":"c","desktopToken":["rdt_live_SECRET"],"expiresAt":1,"url":"u"})", "$.desktopToken",
         "expected a string"},
    });
}

} // namespace remote_control_models_tests
