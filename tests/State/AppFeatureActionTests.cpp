/*
 * Checks AppFeature's Action type: the table of case names, name lookup for an action, equality
 * across and within cases, value semantics of copies and moves, and the text describe produces.
 * The tests touch only the public surface (actionCaseNames, caseName, actionCaseName, get, get_if,
 * index, describe). Adding or reordering a case therefore shows up first in
 * CaseNamesFollowDeclarationOrder.
 */
#include "State/AppFeatureAction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

namespace app_feature_action_tests {

using namespace AppFeature;

namespace {

TEST(AppFeatureAction, CaseNamesFollowDeclarationOrder)
{
    // The count and the sampled positions pin the declaration order, so adding, removing or moving
    // a case means updating 94 and the sample indices together.
    ASSERT_EQ(actionCaseNames.size(), 94u);
    EXPECT_STREQ(actionCaseNames.front(), "task");
    EXPECT_STREQ(actionCaseNames.back(), "clearError");
    const std::pair<std::size_t, const char*> samples[] = {
        {3, "selectChat"},         {14, "deleteFailed"},     {20, "activeSessionReconciled"},
        {25, "openLocalProject"},  {37, "questionReplyFailed"}, {39, "sseEvent"},
        {44, "sidecarExited"},     {45, "loadCloud"},        {52, "authRestoreCompleted"},
        {59, "authFailed"},        {69, "signedOut"},        {77, "appDidResignActive"},
        {82, "enableRelay"},       {92, "disableRelay"},
    };
    for (const auto& [index, name] : samples)
        EXPECT_STREQ(actionCaseNames[index], name) << index;
    // Collecting the names in a set catches a duplicated name, which would make two cases
    // indistinguishable by name.
    const std::set<std::string> distinct(actionCaseNames.begin(), actionCaseNames.end());
    EXPECT_EQ(distinct.size(), actionCaseNames.size());
}

TEST(AppFeatureAction, AnActionNamesItsOwnCase)
{
    EXPECT_STREQ(caseName(Action{actions::ClearError{}}), "clearError");
    EXPECT_STREQ(caseName(Action{actions::UpdateChatDraft{.text = QStringLiteral("hi")}}), "updateChatDraft");
    // actionCaseName yields a QString and caseName a C string; both must name the same case.
    EXPECT_EQ(actionCaseName(Action{actions::SelectChat{QStringLiteral("s")}}), QStringLiteral("selectChat"));
}

TEST(AppFeatureAction, CasesWithEqualPayloadsStayApart)
{
    const Action select = actions::SelectChat{QStringLiteral("ses_1")};
    const Action remove = actions::RequestDeleteChat{QStringLiteral("ses_1")};
    // Same payload type and value under different cases: equality has to compare the case before
    // the payload.
    EXPECT_NE(select, remove);
    EXPECT_EQ(AppFeature::get_if<actions::SelectChat>(&remove), nullptr);
    EXPECT_EQ(AppFeature::get<actions::SelectChat>(select).sessionID, QStringLiteral("ses_1"));
}

TEST(AppFeatureAction, EqualityComparesEveryPayloadElement)
{
    // A default SetActiveTab equals one built with ActiveTab::code, so code is the default tab.
    EXPECT_EQ(Action{actions::SetActiveTab{}}, Action{actions::SetActiveTab{ActiveTab::code}});
    EXPECT_NE(Action{actions::SetActiveChatSubTab{ChatSubTab::chat}}, Action{actions::SetActiveChatSubTab{ChatSubTab::files}});
    // A default CompleteOnboarding differs from one holding a null QString, so its default payload
    // is not an empty QString.
    EXPECT_NE(Action{actions::CompleteOnboarding{}}, Action{actions::CompleteOnboarding{QString()}});
    EXPECT_NE((Action{actions::SessionDeleted{QStringLiteral("s"), {}, std::nullopt, QString()}}),
              (Action{actions::SessionDeleted{QStringLiteral("s"), {}, QStringLiteral("next"), QString()}}));
    // URLs compare by their exact form, so a trailing slash makes a different action.
    EXPECT_NE(Action{actions::AttachFile{QUrl(QStringLiteral("file:///tmp/a"))}},
              Action{actions::AttachFile{QUrl(QStringLiteral("file:///tmp/a/"))}});

    actions::ProviderKeyMap forward;
    forward.insert({QStringLiteral("z-ai"), QStringLiteral("k1")});
    forward.insert({QStringLiteral("exa"), QStringLiteral("k2")});
    actions::ProviderKeyMap backward;
    backward.insert({QStringLiteral("exa"), QStringLiteral("k2")});
    backward.insert({QStringLiteral("z-ai"), QStringLiteral("k1")});
    // ProviderKeyMap equality ignores insertion order but notices a changed value for the same
    // key.
    EXPECT_EQ(Action{actions::SaveOnboardingProviderKeys{forward}}, Action{actions::SaveOnboardingProviderKeys{backward}});
    backward[QStringLiteral("exa")] = QStringLiteral("other");
    EXPECT_NE(Action{actions::SaveOnboardingProviderKeys{forward}}, Action{actions::SaveOnboardingProviderKeys{backward}});
}

// An action keeps its case in storage of its own: copies, moves and assignments between cases of
// every shape must carry the payload whole and leave both sides usable (the sanitizers watch the
// memory).
TEST(AppFeatureAction, CopiesMovesAndAssignmentsCarryThePayloadBetweenCases)
{
    std::vector<OCMessage> messages(3);
    messages[1].info.id = QStringLiteral("msg_2");
    const std::vector<Action> samples = {
        actions::ClearError{},
        actions::UpdateChatDraft{QStringLiteral("a draft long enough to live on the heap, not in place")},
        actions::MessagesLoaded{QStringLiteral("ses_1"), messages, std::nullopt},
        actions::SaveOnboardingProviderKeys{{{QStringLiteral("exa"), QStringLiteral("k")}}},
        actions::SidecarExited{42, 9, true},
    };
    for (const Action& from : samples) {
        // Every ordered pair of the five samples is tried, so each case is copied and assigned
        // over every other case and over itself.
        for (const Action& to : samples) {
            Action copied = from;
            EXPECT_EQ(copied, from);

            Action assigned = to;
            assigned = from;
            EXPECT_EQ(assigned, from) << caseName(to) << " <- " << caseName(from);

            Action source = from;
            Action moved = std::move(source);
            EXPECT_EQ(moved, from);
            source = to; // a moved-from action takes a new case
            EXPECT_EQ(source, to);

            Action target = to;
            Action donor = from;
            target = std::move(donor);
            EXPECT_EQ(target, from) << caseName(to) << " <- " << caseName(from);
            // Only the case index is checked after a move, because the donor's payload may have
            // been emptied.
            EXPECT_EQ(donor.index(), from.index()); // moved from, still its case

            Action self = from;
            const Action& alias = self;
            // Self-assignment through a reference must leave the payload intact rather than
            // destroy it before copying.
            self = alias;
            EXPECT_EQ(self, from);
        }
    }
    const Action loaded = samples[2];
    ASSERT_NE(AppFeature::get_if<actions::MessagesLoaded>(&loaded), nullptr);
    EXPECT_EQ(AppFeature::get_if<actions::MessagesLoaded>(&loaded)->messages.at(1).info.id, QStringLiteral("msg_2"));
    // Asking get for the wrong case throws std::bad_variant_access, as std::variant does.
    EXPECT_THROW(AppFeature::get<actions::ClearError>(loaded), std::bad_variant_access);
}

TEST(AppFeatureAction, TextsCompareByCodeUnits)
{
    // No Unicode normalisation: a precomposed é and e + combining acute are different drafts.
    EXPECT_NE(Action{actions::UpdateChatDraft{QString::fromUtf8("\xC3\xA9")}},
              Action{actions::UpdateChatDraft{QString::fromUtf8("e\xCC\x81")}});
}

TEST(AppFeatureAction, DescriptionsShowPayloadsAndRedactSecrets)
{
    // Ordinary text appears as is, and even an empty payload's description starts with the case
    // name.
    EXPECT_TRUE(describe(actions::UpdateChatDraft{QStringLiteral("plain words")}).contains(QStringLiteral("plain words")));
    EXPECT_TRUE(describe(actions::UpdateChatDraft{}).startsWith(QStringLiteral("updateChatDraft")));

    const std::pair<Action, const char*> secrets[] = {
        {actions::UpdateAuthPassword{QStringLiteral("pw-secret")}, "pw-secret"},
        {actions::UpdateCurrentPassword{QStringLiteral("cur-secret")}, "cur-secret"},
        {actions::UpdateNewPassword{QStringLiteral("new-secret")}, "new-secret"},
        {actions::UpdateConfirmPassword{QStringLiteral("conf-secret")}, "conf-secret"},
        {actions::SaveOnboardingProviderKeys{{{QStringLiteral("z-ai"), QStringLiteral("key-secret")}}}, "key-secret"},
        {actions::RelayRegistered{QStringLiteral("ses_1"), QStringLiteral("relay-secret")}, "relay-secret"},
        {actions::HandleIncomingURL{QUrl(QStringLiteral("queltcode://auth/magic-link?token=link-secret"))}, "link-secret"},
        {actions::CloudLoaded{CloudDashboardContext{{}, {}, QStringLiteral("tok-secret")}, {}}, "tok-secret"},
    };
    // Each listed payload holds exactly one secret; its description must leave the secret out and
    // show <redacted> instead.
    for (const auto& [action, secret] : secrets) {
        const QString text = describe(action);
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("<redacted>"))) << text.toStdString();
    }
}

} // namespace

} // namespace app_feature_action_tests
