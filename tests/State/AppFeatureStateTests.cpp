/*
 * Unit tests pin down the application state record: its defaults, its fixed list of 58 field
 * names, equality, and the changedFields diff that names each differing field. Further cases check
 * that dump hides secret fields and that setCloudContext, startStreaming and stopStreaming keep
 * the paired flags in step. They also check that invariantViolations reports broken rules one
 * entry each, that the pending-prompt accessors read only the selected chat, and that copied
 * transcripts share elements until one is modified. Each test builds its own State, so nothing
 * carries between tests.
 */
#include "State/AppFeatureState.h"

#include <gtest/gtest.h>

#include <functional>

namespace app_feature_state_tests {

using AppFeature::State;

namespace {

// Builds an assistant message with one text part whose id is the message id plus "-part"; two
// calls with the same arguments give equal messages, which the tests rely on when re-assigning a
// value must count as no change.
OCMessage message(const QString& id, const QString& text)
{
    OCMessage m;
    m.info.id = id;
    m.info.role = QStringLiteral("assistant");
    OCMessagePart part;
    part.id = id + QStringLiteral("-part");
    part.type = QStringLiteral("text");
    part.text = text;
    m.parts.push_back(part);
    return m;
}

TEST(AppFeatureState, ANewRecordHoldsTheDefaults)
{
    const State state;
    EXPECT_EQ(state.authStatus, State::AuthStatus::authenticated);
    EXPECT_EQ(state.language, AppLanguage::ru);
    EXPECT_EQ(state.themeID, QStringLiteral("midnight"));
    EXPECT_EQ(state.permissionMode, State::PermissionMode::autopilot);
    EXPECT_EQ(state.authMethod, State::AuthMethod::magicLink);
    EXPECT_EQ(state.activeChatSubTab, AppFeature::ChatSubTab::chat);
    EXPECT_EQ(state.passwordStatus, State::PasswordStatus::idle);
    EXPECT_EQ(state.activeTab, AppFeature::ActiveTab::code);

    // Every other field is empty, false or none: a record with only those seven set differently
    // from a value-initialized one differs in exactly those seven.
    State blank;
    blank.authStatus = State::AuthStatus::restoring;
    blank.language = AppLanguage::en;
    blank.themeID.clear();
    blank.permissionMode = State::PermissionMode::smart;
    blank.authMethod = State::AuthMethod::password;
    blank.activeChatSubTab = AppFeature::ChatSubTab::files;
    blank.passwordStatus = State::PasswordStatus::saving;
    // The expected names are in field order, not the order of the assignments above, so the diff's
    // output order is part of what is checked.
    EXPECT_EQ(State::changedFields(state, blank),
              (QStringList{QStringLiteral("activeChatSubTab"), QStringLiteral("permissionMode"),
                           QStringLiteral("authMethod"), QStringLiteral("authStatus"), QStringLiteral("passwordStatus"),
                           QStringLiteral("themeID"), QStringLiteral("language")}));
    // The defaults break no rule, so a new record starts valid.
    EXPECT_TRUE(state.invariantViolations().isEmpty());
}

TEST(AppFeatureState, HasFiftyEightFieldsInDeclarationOrder)
{
    const QStringList names = State::fieldNames();
    // ASSERT rather than EXPECT because the indexed reads below would run past the end if the
    // count were short.
    ASSERT_EQ(names.size(), 58);
    EXPECT_EQ(names.first(), QStringLiteral("selection"));
    EXPECT_EQ(names.at(7), QStringLiteral("messages"));
    EXPECT_EQ(names.at(13), QStringLiteral("pendingPrompts"));
    EXPECT_EQ(names.at(15), QStringLiteral("streamedParts"));
    EXPECT_EQ(names.at(33), QStringLiteral("cloudReady"));
    EXPECT_EQ(names.at(48), QStringLiteral("language"));
    EXPECT_EQ(names.last(), QStringLiteral("activeShareLink"));
}

TEST(AppFeatureState, TwoNewRecordsAreEqual)
{
    EXPECT_EQ(State{}, State{});
    // Equality and an empty diff are both checked so the two ways of comparing are seen to agree.
    EXPECT_TRUE(State::changedFields(State{}, State{}).isEmpty());
}

TEST(AppFeatureState, EachChangeShowsAsExactlyItsOwnField)
{
    const OCPermissionRequest permission{QStringLiteral("per_1"), QStringLiteral("ses_1"), QStringLiteral("edit"), {}, {}};
    // The cases span a flag, a map, the transcript, nested containers, strings, an enum and the
    // selection, so the diff is exercised on each kind of field; each name is the one field its
    // lambda touches.
    const std::pair<const char*, std::function<void(State&)>> cases[] = {
        {"isSwitchingWorkspace", [](State& s) { s.isSwitchingWorkspace = true; }},
        {"relayCursorsBySession", [](State& s) { s.relayCursorsBySession.insert(QStringLiteral("ses_1"), 3); }},
        {"messages", [](State& s) { s.messages.append(message(QStringLiteral("m1"), QStringLiteral("hi"))); }},
        {"cachedSessionsByWorkspace",
         [](State& s) { s.cachedSessionsByWorkspace[QStringLiteral("/srv/a")].append(OCSession{QStringLiteral("s")}); }},
        {"pendingPrompts", [&](State& s) { s.pendingPrompts[QStringLiteral("ses_1")].permissions.append(permission); }},
        {"chatDraft", [](State& s) { s.chatDraft = QStringLiteral("draft"); }},
        {"authPassword", [](State& s) { s.authPassword = QStringLiteral("pw"); }},
        {"authStatus", [](State& s) { s.authStatus = State::AuthStatus::signedOut; }},
        {"selection", [](State& s) { s.selection = State::Selection::chat(QStringLiteral("ses_1")); }},
    };
    for (const auto& [name, change] : cases) {
        // A fresh default record per case keeps one case's change from leaking into the next.
        State after;
        change(after);
        EXPECT_EQ(State::changedFields(State{}, after), QStringList{QString::fromUtf8(name)});
        // Streaming the name labels the failure, since the loop otherwise gives no hint which case
        // broke.
        EXPECT_NE(State{}, after) << name;
    }
}

TEST(AppFeatureState, AssigningTheSameValueChangesNothing)
{
    State before;
    before.relayCursorsBySession.insert(QStringLiteral("ses_1"), 3);
    before.messages.append(message(QStringLiteral("m1"), QStringLiteral("hi")));
    // after starts as a copy, then gets the same values written again: an insert of an equal value
    // over an existing key, the default auth status, and an equal message replacing element 0. The
    // diff compares by value, so none of these counts as a change.
    State after = before;
    after.relayCursorsBySession.insert(QStringLiteral("ses_1"), 3);
    after.authStatus = State::AuthStatus::authenticated;
    after.messages.replace(0, message(QStringLiteral("m1"), QStringLiteral("hi")));
    EXPECT_TRUE(State::changedFields(before, after).isEmpty());
}

TEST(AppFeatureState, DumpsRedactSecrets)
{
    State state;
    // The draft is not secret and must appear verbatim; each secret string is distinct, so a leak
    // of any one is caught by a plain substring search.
    state.chatDraft = QStringLiteral("visible draft");
    state.authPassword = QStringLiteral("sign-in-secret");
    state.currentPasswordDraft = QStringLiteral("current-secret");
    state.newPasswordDraft = QStringLiteral("new-secret");
    state.confirmPasswordDraft = QStringLiteral("confirm-secret");
    state.relayDesktopTokensBySession.insert(QStringLiteral("ses_1"), QStringLiteral("relay-secret"));
    CloudDashboardContext context;
    context.userID = QStringLiteral("user-1");
    context.accessToken = QStringLiteral("access-secret");
    state.setCloudContext(context);

    const QString dump = state.dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("visible draft")));
    // A redacted field is still listed by name, with a placeholder in place of its value.
    EXPECT_TRUE(dump.contains(QStringLiteral("authPassword: <redacted>")));
    for (const char* secret : {"sign-in-secret", "current-secret", "new-secret", "confirm-secret", "relay-secret",
                               "access-secret"})
        EXPECT_FALSE(dump.contains(QString::fromUtf8(secret))) << secret;
}

TEST(AppFeatureState, CloudReadyFollowsTheContext)
{
    State state;
    // Even an all-default context makes the record ready: readiness follows whether a context is
    // present, not what it holds.
    state.setCloudContext(CloudDashboardContext{});
    EXPECT_TRUE(state.cloudReady);
    state.setCloudContext(std::nullopt);
    EXPECT_FALSE(state.cloudReady);
    EXPECT_FALSE(state.cloudContext.has_value());

    // Setting the flag directly, without setCloudContext, leaves it out of step with the absent
    // context, which is reported as one violation.
    state.cloudReady = true;
    EXPECT_EQ(state.invariantViolations().size(), 1);
}

TEST(AppFeatureState, StreamingKeepsItsFirstStartTimeAndForgetsItWhenItEnds)
{
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    State state;
    state.startStreaming(first);
    // A second start while streaming must not move the start time: with the first at 1000 ms, the
    // stored value stays 1000 ms rather than 6000 ms.
    state.startStreaming(first.addSecs(5));
    EXPECT_TRUE(state.isStreaming);
    EXPECT_EQ(state.streamingStartedAt, first);
    state.stopStreaming();
    EXPECT_FALSE(state.isStreaming);
    EXPECT_EQ(state.streamingStartedAt, std::nullopt);

    // A start time with isStreaming false is an inconsistent pair and yields one violation.
    state.streamingStartedAt = first;
    EXPECT_EQ(state.invariantViolations().size(), 1);
}

TEST(AppFeatureState, TheOpenChatsPromptsAreItsOwnAndAChatWithoutPromptsHasNoEntry)
{
    const OCPermissionRequest mine{QStringLiteral("per_1"), QStringLiteral("ses_1"), QStringLiteral("bash"), {}, {}};
    const OCQuestionRequest theirs{QStringLiteral("que_2"), QStringLiteral("ses_2"), {}};
    State state;
    // Each session maps to a group holding its folder, its permission requests and its questions;
    // ses_2 holds only a question.
    state.pendingPrompts = {{QStringLiteral("ses_1"), {QStringLiteral("/srv/a"), {mine}, {}}},
                            {QStringLiteral("ses_2"), {QStringLiteral("/srv/a"), {}, {theirs}}}};
    EXPECT_TRUE(state.pendingPermissions().isEmpty()); // no chat open
    state.selection = State::Selection::chat(QStringLiteral("ses_1"));
    // Only the selected chat's group is read, so ses_2's question shows in neither accessor.
    EXPECT_EQ(state.pendingPermissions(), QList<OCPermissionRequest>{mine});
    EXPECT_TRUE(state.pendingQuestions().isEmpty());
    EXPECT_TRUE(state.invariantViolations().isEmpty());

    // Emptying ses_2's only list leaves a key with no prompts; a chat without prompts must have no
    // entry at all, so this is one violation.
    state.pendingPrompts[QStringLiteral("ses_2")].questions.clear();
    EXPECT_EQ(state.invariantViolations().size(), 1);
}

TEST(AppFeatureState, RecentFolderListsBeyondFiveOrDuplicatedAreReported)
{
    State state;
    state.recentWorkspaces = {QStringLiteral("/a"), QStringLiteral("/a")};
    state.recentLocalDirectories = {QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"),
                                    QStringLiteral("/4"), QStringLiteral("/5"), QStringLiteral("/6")};
    state.workspacePath = QStringLiteral("/srv/app/");
    // Three separate problems give three entries: the duplicated workspace, the sixth directory
    // beyond the limit of five, and the workspace path value set here.
    EXPECT_EQ(state.invariantViolations().size(), 3);
}

TEST(AppFeatureState, CopiesShareTheTranscript)
{
    State state;
    for (int i = 0; i < 3; ++i)
        state.messages.append(message(QStringLiteral("m%1").arg(i), QStringLiteral("text")));
    const State copy = state;
    // Equal addresses show the copy did not duplicate the elements; copies share transcript
    // storage.
    EXPECT_EQ(&copy.messages.first(), &state.messages.first());

    // A delta replaces one element; the copy keeps the old one and every other element stays shared.
    state.messages.modify(2, [](OCMessage& m) { *m.parts.front().text += QStringLiteral(" more"); });
    // The copy still sees the old text, so modify replaced element 2 only in the record it was
    // called on.
    EXPECT_EQ(copy.messages.last().parts.front().text, std::optional(QStringLiteral("text")));
    EXPECT_EQ(state.messages.last().parts.front().text, std::optional(QStringLiteral("text more")));
    // Element 0 was not touched and stays the same in both records.
    EXPECT_EQ(state.messages.element(0), copy.messages.element(0));
    EXPECT_EQ(State::changedFields(copy, state), QStringList{QStringLiteral("messages")});
}

TEST(AppFeatureState, TranscriptsBuiltApartCompareByValue)
{
    State a;
    State b;
    // These transcripts are built separately and share no storage, yet compare equal because
    // equality looks at the messages themselves.
    a.messages = State::Transcript{message(QStringLiteral("m"), QStringLiteral("x"))};
    b.messages = State::Transcript{message(QStringLiteral("m"), QStringLiteral("x"))};
    EXPECT_EQ(a, b);
    b.messages.modify(0, [](OCMessage& m) { m.parts.front().text = QStringLiteral("y"); });
    EXPECT_NE(a, b);
}

} // namespace

} // namespace app_feature_state_tests
