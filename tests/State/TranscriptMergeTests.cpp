/*
 * Checks mergeReadTranscript, which lays a fresh read of the chat over the transcript already
 * shown, and shareShown, which builds a transcript from decoded messages and the shown one. Small
 * builders make prompts and answers whose message and part ids follow one number, so building the
 * same number twice gives two versions of one message. The first test runs a table of cases, each
 * with a shown, a read and an expected merged vector. The second compares elements one by one to
 * check that unchanged messages come through shareShown and a merge as the shown ones.
 */
#include "AppFeatureTestSupport.h"

#include "State/TranscriptMerge.h"

#include "Models/EngineTestPrinting.h"

#include <gtest/gtest.h>

namespace transcript_merge_tests {

using namespace AppFeature;

// A re-read merged over the transcript the stream keeps up to date. While a turn streams only the
// chat's last messages are read, so a read may begin anywhere in the chat.

namespace {

// Every message built here belongs to this one chat.
const QString chat = QStringLiteral("ses_open");

// A user message with no completion time and one text part, so prompt(2, 30) gives msg_2 with part
// prt_2 reading "Question 2".
OCMessage prompt(int n, double created)
{
    return chatMessage(QStringLiteral("msg_%1").arg(n), chat, QStringLiteral("user"), created, std::nullopt,
                       {textPart(QStringLiteral("prt_%1").arg(n), QStringLiteral("Question %1").arg(n))});
}

// An assistant reply with the same id scheme as prompt; a nullopt completed time marks a reply
// still streaming, and equal n with different text gives two versions of one message.
OCMessage answer(int n, double created, std::optional<double> completed, const QString& text)
{
    return chatMessage(QStringLiteral("msg_%1").arg(n), chat, QStringLiteral("assistant"), created, completed,
                       {textPart(QStringLiteral("prt_%1").arg(n), text)});
}

std::vector<OCMessage> values(const State::Transcript& transcript)
{
    return transcript.toVector();
}

} // namespace

TEST(TranscriptMerge, AReadOfTheLastMessagesMendsThemAndLeavesTheOlderOnes)
{
    const OCMessage p0 = prompt(0, 10);
    const OCMessage a1 = answer(1, 20, 21, QStringLiteral("First answer"));
    const OCMessage p2 = prompt(2, 30);
    const OCMessage a3 = answer(3, 40, 41, QStringLiteral("Second answer"));
    // Same id and times as a3 but shorter text, the way a stream cut off mid-reply leaves it.
    const OCMessage a3CutShort = answer(3, 40, 41, QStringLiteral("Sec"));
    const OCMessage p4 = prompt(4, 50);
    // A prompt under a temporary id with no parts, created at the same time as p4, which the
    // engine's copy is expected to replace.
    const OCMessage optimistic = chatMessage(QStringLiteral("user-pending-1"), chat, QStringLiteral("user"), 50);
    // Both versions of msg_5 are unfinished; the streamed one holds more text than the listed one,
    // "Hello wor" against "Hel".
    const OCMessage a5Streamed = answer(5, 60, std::nullopt, QStringLiteral("Hello wor"));
    const OCMessage a5Listed = answer(5, 60, std::nullopt, QStringLiteral("Hel"));
    const OCMessage a6Begun = answer(6, 70, std::nullopt, QStringLiteral("Next"));

    struct Case {
        const char* name;
        std::vector<OCMessage> shown;
        std::vector<OCMessage> read;
        std::vector<OCMessage> merged;
    };
    // In the third case, for instance, the read {a3, p4, a5Listed} begins at a3, so p0 to p2 stay,
    // p4 joins after a3, and msg_5 keeps its streamed text "Hello wor" rather than "Hel".
    const Case cases[] = {
        {"a finished reply the stream cut short is mended", {p0, a1, p2, a3CutShort}, {p2, a3}, {p0, a1, p2, a3}},
        {"text the stream showed is never taken back", {p0, a1, p2, a5Streamed}, {p2, a5Listed}, {p0, a1, p2, a5Streamed}},
        {"a message the stream missed joins in the engine's place", {p0, a1, p2, a3, a5Streamed}, {a3, p4, a5Listed},
         {p0, a1, p2, a3, p4, a5Streamed}},
        {"the engine's copy of the prompt replaces the optimistic one", {p0, a1, p2, a3, optimistic}, {a3, p4},
         {p0, a1, p2, a3, p4}},
        {"a step the stream began after the read was answered stays at the end", {p0, a1, p4, a5Streamed, a6Begun},
         {p4, a5Listed}, {p0, a1, p4, a5Streamed, a6Begun}},
        {"a read beginning with a message never shown follows the older shown ones", {p0, a1}, {p2, a3},
         {p0, a1, p2, a3}},
        {"the whole chat: a message the engine no longer lists goes", {p0, a1, p2, a3}, {p0, a1, a3}, {p0, a1, a3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both inputs are built from plain vectors, and the result goes back to a vector so it can
        // be compared with operator==.
        EXPECT_EQ(values(mergeReadTranscript(State::Transcript(c.shown), State::Transcript(c.read))), c.merged);
    }
}

TEST(TranscriptMerge, WhatAReadHoldsUnchangedStaysTheVerySameSharedMessage)
{
    const State::Transcript shown{prompt(0, 10), answer(1, 20, 21, QStringLiteral("Done")), prompt(2, 30),
                                  answer(3, 40, std::nullopt, QStringLiteral("So far"))};
    // As decoded from the engine's answer: equal copies, and the reply's text not yet listed.
    std::vector<OCMessage> decoded = shown.toVector();
    // Clearing the last part's text makes msg_3 differ from its shown copy, while the first three
    // stay equal copies.
    decoded.back().parts.back().text = QString();

    const State::Transcript shared = shareShown(decoded, shown);
    ASSERT_EQ(shared.size(), shown.size());
    for (qsizetype i = 0; i + 1 < shown.size(); ++i)
        EXPECT_EQ(shared.element(i), shown.element(i)) << i;
    // The changed message must not come from the shown transcript.
    EXPECT_NE(shared.element(3), shown.element(3));

    // Shared or not, a read with nothing new leaves every shown message where and what it is.
    for (const State::Transcript& read : {shared, State::Transcript(decoded)}) {
        const State::Transcript merged = mergeReadTranscript(shown, read);
        ASSERT_EQ(merged.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_EQ(merged.element(i), shown.element(i)) << i;
    }
}

} // namespace transcript_merge_tests
