/*
 * Tests two pure rules of session state. One resolves which folder a session belongs to: its own
 * directory first, then the workspace whose list it stands in, and finally the open workspace. The
 * other decides from the message timeline whether the engine is still working. The folder tests
 * use real temporary directories, because the expected paths come from canonicalLocalProjectPath.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeature+SessionRules.h"

#include <gtest/gtest.h>

namespace app_feature_session_rules_tests {

using namespace AppFeature;

namespace {

// A session with only an id and an optional directory of its own.
OCSession session(const QString& id, std::optional<QString> directory = std::nullopt)
{
    OCSession s;
    s.id = id;
    s.directory = std::move(directory);
    return s;
}

// A message with no completed time stands for an answer that is still running.
OCMessage message(const QString& id, const QString& role, std::optional<double> completed = std::nullopt)
{
    OCMessage m;
    m.info.id = id;
    m.info.role = role;
    m.info.time.completed = completed;
    return m;
}

} // namespace

// Creates the current, other and own folders before canonicalising them, since
// canonicalLocalProjectPath's result is dereferenced without a check.
class SessionFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        current = QDir(root.path()).filePath(QStringLiteral("current"));
        other = QDir(root.path()).filePath(QStringLiteral("other"));
        own = QDir(root.path()).filePath(QStringLiteral("own"));
        for (const QString& folder : {current, other, own})
            ASSERT_TRUE(QDir().mkpath(folder));
        current = *State::canonicalLocalProjectPath(current);
        other = *State::canonicalLocalProjectPath(other);
        own = *State::canonicalLocalProjectPath(own);
    }

    QTemporaryDir root;
    QString current, other, own;
};

TEST_F(SessionFolders, ASessionResolvesToItsOwnFolderThenToTheListItStandsIn)
{
    State state;
    state.workspacePath = current;
    // One live session without a directory and one that names its own folder.
    state.sessions = {session(QStringLiteral("live")), session(QStringLiteral("live-own"), own)};
    // The same pattern in the cached list of the other workspace.
    state.cachedSessionsByWorkspace.insert(other, {session(QStringLiteral("cached")), session(QStringLiteral("cached-own"), own)});

    struct Case {
        const char* id;
        std::optional<QString> pinned;
        QString directory;
    };
    // A session's own directory always wins. Without one, a live session pins the open workspace
    // and a cached one pins the workspace its list is stored under. An unknown id pins nothing,
    // yet directoryForSession still falls back to the workspace.
    const Case cases[] = {
        {"live", current, current},
        {"live-own", own, own},
        {"cached", other, other},
        {"cached-own", own, own},
        {"unknown", std::nullopt, current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(pinnedDirectoryForSession(QString::fromLatin1(c.id), state), c.pinned);
        EXPECT_EQ(directoryForSession(QString::fromLatin1(c.id), state), c.directory);
    }
}

TEST_F(SessionFolders, AnUnknownSessionWithNoAcceptableFolderNamesTheFolderAsStored)
{
    State state;
    // A relative path is not accepted as a folder, yet directoryForSession still returns it
    // unchanged; an empty workspace gives an empty string.
    state.workspacePath = QStringLiteral("relative/folder");
    EXPECT_EQ(directoryForSession(QStringLiteral("x"), state), QStringLiteral("relative/folder"));
    state.workspacePath.clear();
    EXPECT_EQ(directoryForSession(QStringLiteral("x"), state), QString());
}

TEST(MessageTimeline, TheLastMessageThatIsNotAnOptimisticPromptDecides)
{
    struct Case {
        const char* name;
        std::vector<OCMessage> messages;
        bool working;
    };
    // Ids starting with "user-pending-" are optimistic prompts and are skipped. A user message
    // last means working, an assistant message without a completed time means working, and a
    // completed answer or any other role means idle.
    const Case cases[] = {
        {"empty", {}, false},
        {"only optimistic", {message("user-pending-1", "user")}, false},
        {"completed answer then optimistic prompt",
         {message("u1", "user"), message("a1", "assistant", 5), message("user-pending-2", "user")}, false},
        {"unanswered prompt", {message("a1", "assistant", 5), message("u2", "user")}, true},
        {"answer still running", {message("u1", "user"), message("a1", "assistant")}, true},
        {"other role", {message("u1", "user"), message("s1", "system")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openCodeMessageTimelineIsWorking(c.messages), c.working);
        // The vector overload and the Transcript overload must agree on every case.
        EXPECT_EQ(openCodeMessageTimelineIsWorking(State::Transcript(c.messages)), c.working);
    }
}

} // namespace app_feature_session_rules_tests
