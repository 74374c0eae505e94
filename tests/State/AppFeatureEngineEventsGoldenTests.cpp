// The event fold against the real engine: the recorded event stream of one engine run, fed through
// the reducer with one of its chats open, must leave exactly the transcript the engine itself gave
// for that chat at the end of the same run.

#include "AppFeatureTestSupport.h"

#include "Models/EngineFixtures.h"
#include "Models/EngineTestPrinting.h"

#include <gtest/gtest.h>

namespace app_feature_engine_events_golden_tests {

using namespace AppFeature;

namespace {

struct RecordedChat {
    const char* name;
    const char* sessionID;
    const char* transcriptFixture;
};

// The three chats of the recorded run: a whole tool tour, a prompt the provider refused, a retried
// prompt the user aborted.
const RecordedChat recordedChats[] = {
    {"ToolTour", "ses_d8f38fd68ffeV1Khn1pp0Oc5cb", "transcript.json"},
    {"RefusedByTheProvider", "ses_d8f38dfe6ffeN3S7KAEelfr9wh", "transcript-api-error.json"},
    {"RetriedThenAborted", "ses_d8f38da19ffei4t2jsWZvqapHk", "transcript-aborted.json"},
};

} // namespace

class EngineEventsGolden : public ::testing::TestWithParam<RecordedChat> {};

TEST_P(EngineEventsGolden, TheRecordedStreamFoldsIntoTheEnginesOwnTranscript)
{
    const RecordedChat& recorded = GetParam();
    AppFeatureHarness harness;
    const Reducer reducer = harness.reducer();
    State state;
    state.selection = Selection::chat(QString::fromLatin1(recorded.sessionID));
    state.workspacePath = QStringLiteral("/tmp/issue3-capture/run/project");

    int applied = 0;
    for (const QByteArray& data : recordedEventData()) {
        const std::optional<SidecarEvent> event = SidecarEvent::parse(data);
        ASSERT_TRUE(event) << data.toStdString();
        const Fx effect = reducer(state, Action{actions::SseEvent{*event}});
        EXPECT_TRUE(effect.isNone()) << "no engine runs, so nothing is re-read";
        ++applied;
    }
    ASSERT_GT(applied, 400);

    const auto expected = json::decode<std::vector<OCMessage>>(engineFixture(recorded.transcriptFixture));
    const std::vector<OCMessage> folded = state.messages.toVector();
    ASSERT_EQ(folded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(folded[i], expected[i]) << "message " << i;

    // The turn is over and every prompt of it was answered.
    EXPECT_FALSE(state.isStreaming);
    EXPECT_FALSE(state.streamingStartedAt);
    EXPECT_TRUE(state.pendingPrompts.isEmpty());
    EXPECT_TRUE(state.askedPermissions.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(RecordedRun, EngineEventsGolden, ::testing::ValuesIn(recordedChats),
                         [](const ::testing::TestParamInfo<RecordedChat>& info) { return std::string(info.param.name); });

} // namespace app_feature_engine_events_golden_tests
