/*
 * Tests how the reducer keeps text that streams for a chat that is not on screen, in
 * state.streamedParts, and merges it into the transcript when that chat's messages are loaded or
 * reconciled. The helpers build engine events (text deltas, part updates, a completed assistant
 * message) and transcript messages. The fixture starts from an open chat whose reply has streamed
 * "Hel". Each test leaves the chat and feeds it deltas, then reads the merged text through
 * shownText or checks which later actions drop the kept entry.
 */
#include "AppFeatureTestSupport.h"

#include "Models/EngineTestPrinting.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace app_feature_streamed_parts_tests {

using namespace AppFeature;

// The engine's transcript holds a text part empty until the part ends, so the app keeps what the
// stream said in chats that are not on screen and fills it in when such a chat is read back.

namespace {

// The chat that streams and is left, plus a second chat to leave it for. The reply message and its
// answer part are the ones whose text is followed.
const QString chat = QStringLiteral("ses_left");
const QString otherChat = QStringLiteral("ses_visited");
const QString reply = QStringLiteral("msg_reply");
const QString answer = QStringLiteral("prt_answer");

// Parses the test server's delta event for one field of a part. The dereference assumes the parse
// succeeds. Passing "reasoning" as the field streams into a part of that kind.
SidecarEvent delta(const QString& sessionID, const QString& messageID, const QString& partID, const QString& text,
                   const QString& field = QStringLiteral("text"))
{
    return *SidecarEvent::parse(TestEngineServer::deltaEvent(sessionID, messageID, partID, text, field));
}

// A part update that carries the part's whole current text in the part object.
SidecarEvent partUpdated(const QString& sessionID, const QString& messageID, const QString& partID, const QString& text)
{
    return engineEvent(QStringLiteral("message.part.updated"),
                       {{QStringLiteral("part"), QJsonObject{{QStringLiteral("id"), partID},
                                                             {QStringLiteral("type"), QStringLiteral("text")},
                                                             {QStringLiteral("text"), text},
                                                             {QStringLiteral("sessionID"), sessionID},
                                                             {QStringLiteral("messageID"), messageID}}}});
}

// Marks the assistant message finished: its time carries both created and completed.
SidecarEvent replyCompleted(const QString& sessionID, const QString& messageID)
{
    return engineEvent(QStringLiteral("message.updated"),
                       {{QStringLiteral("info"), QJsonObject{{QStringLiteral("id"), messageID},
                                                             {QStringLiteral("sessionID"), sessionID},
                                                             {QStringLiteral("role"), QStringLiteral("assistant")},
                                                             {QStringLiteral("time"), QJsonObject{{QStringLiteral("created"), 2},
                                                                                                 {QStringLiteral("completed"), 3}}}}}});
}

// The user's prompt, created at 1 so it sorts before the reply created at 2.
OCMessage prompt()
{
    return chatMessage(QStringLiteral("msg_prompt"), chat, QStringLiteral("user"), 1, std::nullopt,
                       {textPart(QStringLiteral("prt_prompt"), QStringLiteral("Say hello"))});
}

// The reply as the engine lists it while it streams: its parts are there, their text is not.
OCMessage replyAsListed(std::vector<OCMessagePart> parts = {textPart(answer, QString())})
{
    return chatMessage(reply, chat, QStringLiteral("assistant"), 2, std::nullopt, std::move(parts));
}

// Returns nullopt when the message or part is absent, which lets a test tell a missing part from
// one whose text is empty.
std::optional<QString> shownText(const State& state, const QString& messageID, const QString& partID)
{
    for (const OCMessage& message : state.messages)
        if (message.info.id == messageID)
            for (const OCMessagePart& part : message.parts)
                if (part.id == partID)
                    return part.text;
    return std::nullopt;
}

} // namespace

class StreamedParts : public ::testing::Test {
protected:
    // `chat` open in a project folder with the engine running, its reply streaming "Hel" so far.
    State answering()
    {
        State state = harness.readyState(harness.project());
        state.selection = Selection::chat(chat);
        // The answer part already holds "Hel", as if the earlier deltas had been merged while the
        // chat was on screen.
        state.messages = State::Transcript{prompt(), replyAsListed({textPart(answer, QStringLiteral("Hel"))})};
        state.startStreaming(harness.now);
        return state;
    }

    // The reducer's effect is thrown away, so these tests see state changes only and nothing runs
    // afterwards.
    void apply(State& state, const Action& action) { (void)harness.reducer()(state, action); }

    EngineChatHarness harness;
};

TEST_F(StreamedParts, AChatLeftMidAnswerShowsTheWholeAnswerSoFarWhenTheUserReturns)
{
    const OCSessionStatus busy{QStringLiteral("busy"), std::nullopt, std::nullopt, std::nullopt};
    const QString thought = QStringLiteral("prt_thought");
    // Both ways of leaving must keep the streamed text the same way.
    const std::pair<const char*, Action> ways[] = {
        {"to another chat", actions::SelectChat{otherChat}},
        {"to a new chat", actions::StartNewChat{}},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        State state = answering();

        apply(state, leave);
        apply(state, sseAction(delta(chat, reply, answer, QStringLiteral("lo"))));
        apply(state, sseAction(delta(chat, reply, thought, QStringLiteral("hmm"), QStringLiteral("reasoning"))));
        // After leaving, the transcript is empty. Deltas for the left chat go only to
        // streamedParts.
        EXPECT_EQ(state.messages.size(), 0) << "another chat's deltas stay out of the open transcript";
        apply(state, actions::SelectChat{chat});
        // Streamed while the chat's transcript is being read.
        apply(state, sseAction(delta(chat, reply, answer, QStringLiteral(" wor"))));
        // The load lists the answer part empty and has no thought part. The kept "Hel"+"lo" plus "
        // wor" fill the answer, and the reasoning part is added with "hmm".
        apply(state, actions::MessagesLoaded{chat, {prompt(), replyAsListed()}, busy});

        EXPECT_EQ(shownText(state, reply, answer), QStringLiteral("Hello wor"));
        EXPECT_EQ(shownText(state, reply, thought), QStringLiteral("hmm"));
        // The busy status that comes with the load keeps the chat streaming.
        EXPECT_TRUE(state.isStreaming);
        EXPECT_TRUE(state.streamedParts.isEmpty()) << "the transcript holds it now";

        // With the kept entry merged, a later delta appends straight to the transcript part:
        // "Hello wor" + "ld".
        apply(state, sseAction(delta(chat, reply, answer, QStringLiteral("ld"))));
        EXPECT_EQ(shownText(state, reply, answer), QStringLiteral("Hello world"));
    }
}

TEST_F(StreamedParts, TheReReadOfTheOpenChatAlsoTakesWhatWasStreamedBeforeItsLoad)
{
    State state = answering();
    apply(state, actions::SelectChat{otherChat});
    apply(state, actions::SelectChat{chat});
    apply(state, sseAction(delta(chat, reply, answer, QStringLiteral("lo"))));
    // A reconcile that lists the part empty still receives "Hel"+"lo", which streamed after the
    // return and before this read.
    apply(state, actions::ActiveSessionReconciled{chat, {prompt(), replyAsListed()}, {}, std::nullopt});
    EXPECT_EQ(shownText(state, reply, answer), QStringLiteral("Hello"));
}

TEST_F(StreamedParts, KeptTextGoesOnceTheEngineHoldsItOrItCanNoLongerBeTrusted)
{
    const QString laterReply = QStringLiteral("msg_later");
    // A copy of the running engine's descriptor with only the pid changed stands for a different
    // engine process.
    SidecarRuntimeDescriptor otherEngine = harness.engine.descriptor();
    otherEngine.pid = 4242;
    struct Case {
        const char* name;
        Action action;
        bool kept;
    };
    const Case cases[] = {
        {"the part's first report, still empty", sseAction(partUpdated(chat, reply, answer, QString())), true},
        {"the part reported with all its text", sseAction(partUpdated(chat, reply, answer, QStringLiteral("Hello"))), false},
        {"another message completed", sseAction(replyCompleted(chat, laterReply)), true},
        {"the reply completed", sseAction(replyCompleted(chat, reply)), false},
        {"the stream dropped (deltas lost)", actions::SseDisconnected{}, false},
        {"the chat deleted", actions::SessionDeleted{chat, {}, std::nullopt, harness.project()}, false},
        {"another chat deleted", actions::SessionDeleted{QStringLiteral("ses_gone"), {}, std::nullopt, harness.project()}, true},
        {"another engine started", actions::SidecarStarted{otherEngine}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = answering();
        apply(state, actions::SelectChat{otherChat});
        apply(state, sseAction(delta(chat, reply, answer, QStringLiteral("lo"))));
        // Leaving seeds the kept entry with the transcript's "Hel", and the delta adds "lo", so
        // every case starts from "Hello".
        ASSERT_EQ(state.streamedParts.value(answer).text, QStringLiteral("Hello"));
        apply(state, c.action);
        // The entry survives an empty part report, another message's completion and another chat's
        // deletion. A full part report, the reply's completion, a dropped stream, this chat's
        // deletion or a new engine remove it.
        EXPECT_EQ(state.streamedParts.contains(answer), c.kept);
    }
}

} // namespace app_feature_streamed_parts_tests
