#pragma once

// The application's one action set: every user intent and every outcome of outside work reaches
// the state as one of these 94 cases, in declaration order from `task` to `clearError`.
//
// Each case is a small aggregate in AppFeature::actions with named members, `= default` equality
// and its case name; AppFeature::Action is the variant of all of them. Building and matching:
//
//   store.send(actions::SelectChat{.sessionID = id});
//   if (const auto* loaded = std::get_if<actions::SessionsLoaded>(&action)) ...
//   std::holds_alternative<actions::SendChatDraft>(action)
//
// Members marked secret (passwords, provider keys, relay tokens, the magic link, anything holding
// the cloud access token) print "<redacted>" in dumps, log lines and test failures.
//
// Compile cost: with 94 alternatives, every translation unit that copies, moves or compares an
// action instantiates libstdc++'s visitation tables for all of them (tens of seconds of CPU in a
// Debug build on a busy machine); describing one is compiled once, in AppFeatureAction.cpp.

#include "Models/Cloud/CloudServiceResults.h"
#include "AppFeatureStateTypes.h"
#include "FieldList.h"

#include "Models/AppLanguage.h"
#include "Models/Cloud/CloudAuthModels.h"
#include "Models/Cloud/CloudDashboard.h"
#include "Models/Cloud/RemoteControlModels.h"
#include "Models/OCMessage.h"
#include "Models/OCPermissionRequest.h"
#include "Models/OCQuestionRequest.h"
#include "Models/OCSession.h"
#include "Models/OCSessionStatus.h"
#include "Models/SidecarEvent.h"
#include "Models/SidecarRuntimeDescriptor.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace AppFeature::actions {

// Provider id → API key.
using ProviderKeyMap = std::map<QString, QString>;
// For each question of a request, in order, the chosen answers.
using QuestionAnswers = std::vector<std::vector<QString>>;

// A case without payload, and cases with one to four named members (type, name, field|secret).
#define APP_ACTION_0(Type, name)                                                                    \
    struct Type {                                                                                   \
        static constexpr const char* caseName = name;                                               \
        bool operator==(const Type&) const = default;                                               \
    };
#define APP_ACTION_1(Type, name, T1, m1, k1)                                                        \
    struct Type {                                                                                   \
        static constexpr const char* caseName = name;                                               \
        T1 m1{};                                                                                    \
        bool operator==(const Type&) const = default;                                               \
        static constexpr auto fieldList() { return std::tuple{fieldlist::k1(#m1, &Type::m1)}; }     \
    };
#define APP_ACTION_2(Type, name, T1, m1, k1, T2, m2, k2)                                            \
    struct Type {                                                                                   \
        static constexpr const char* caseName = name;                                               \
        T1 m1{};                                                                                    \
        T2 m2{};                                                                                    \
        bool operator==(const Type&) const = default;                                               \
        static constexpr auto fieldList()                                                           \
        {                                                                                           \
            return std::tuple{fieldlist::k1(#m1, &Type::m1), fieldlist::k2(#m2, &Type::m2)};         \
        }                                                                                           \
    };
#define APP_ACTION_3(Type, name, T1, m1, k1, T2, m2, k2, T3, m3, k3)                                \
    struct Type {                                                                                   \
        static constexpr const char* caseName = name;                                               \
        T1 m1{};                                                                                    \
        T2 m2{};                                                                                    \
        T3 m3{};                                                                                    \
        bool operator==(const Type&) const = default;                                               \
        static constexpr auto fieldList()                                                           \
        {                                                                                           \
            return std::tuple{fieldlist::k1(#m1, &Type::m1), fieldlist::k2(#m2, &Type::m2),          \
                              fieldlist::k3(#m3, &Type::m3)};                                       \
        }                                                                                           \
    };
#define APP_ACTION_4(Type, name, T1, m1, k1, T2, m2, k2, T3, m3, k3, T4, m4, k4)                    \
    struct Type {                                                                                   \
        static constexpr const char* caseName = name;                                               \
        T1 m1{};                                                                                    \
        T2 m2{};                                                                                    \
        T3 m3{};                                                                                    \
        T4 m4{};                                                                                    \
        bool operator==(const Type&) const = default;                                               \
        static constexpr auto fieldList()                                                           \
        {                                                                                           \
            return std::tuple{fieldlist::k1(#m1, &Type::m1), fieldlist::k2(#m2, &Type::m2),          \
                              fieldlist::k3(#m3, &Type::m3), fieldlist::k4(#m4, &Type::m4)};         \
        }                                                                                           \
    };

// Start-up and navigation
APP_ACTION_0(Task, "task")
APP_ACTION_1(SetActiveTab, "setActiveTab", ActiveTab, tab, field)
APP_ACTION_1(SetActiveChatSubTab, "setActiveChatSubTab", ChatSubTab, subTab, field)
APP_ACTION_1(SelectChat, "selectChat", QString, sessionID, field)

// Chat sessions and their deletion
APP_ACTION_0(CreateNewSession, "createNewSession")
APP_ACTION_0(StartNewChat, "startNewChat")
APP_ACTION_0(RequestDeleteSelection, "requestDeleteSelection")
APP_ACTION_1(RequestDeleteChat, "requestDeleteChat", QString, sessionID, field)
APP_ACTION_0(CancelDeletion, "cancelDeletion")
APP_ACTION_0(ConfirmDeletion, "confirmDeletion")
// Results carry the folder they were asked for, and a created session the chat its prompt was
// sent from (none: a new chat), so a late one never lands in another folder or chat.
APP_ACTION_2(SessionsLoaded, "sessionsLoaded", std::vector<OCSession>, sessions, field, std::optional<QString>,
             directory, field)
APP_ACTION_3(SessionCreated, "sessionCreated", OCSession, session, field, QString, directory, field,
             std::optional<QString>, sentFrom, field)
APP_ACTION_1(SessionLoadFailed, "sessionLoadFailed", QString, message, field)
APP_ACTION_4(SessionDeleted, "sessionDeleted", QString, sessionID, field, std::vector<OCSession>, sessions, field,
             std::optional<QString>, nextSessionID, field, QString, directory, field)
APP_ACTION_1(DeleteFailed, "deleteFailed", QString, message, field)

// Chat draft and prompt
APP_ACTION_1(UpdateChatDraft, "updateChatDraft", QString, text, field)
APP_ACTION_0(SendChatDraft, "sendChatDraft")
APP_ACTION_2(PromptSent, "promptSent", QString, sessionID, field, QString, directory, field)
// The chat the prompt was for (none: a chat still to be created) and its folder.
APP_ACTION_3(PromptFailed, "promptFailed", QString, message, field, std::optional<QString>, sessionID, field, QString,
             directory, field)
// The chat a selection loaded, with the status the engine lists for it (none: idle or unlisted).
APP_ACTION_3(MessagesLoaded, "messagesLoaded", QString, sessionID, field, std::vector<OCMessage>, messages, field,
             std::optional<OCSessionStatus>, status, field)
APP_ACTION_4(ActiveSessionReconciled, "activeSessionReconciled", QString, sessionID, field, Transcript,
             messages, field, std::vector<OCQuestionRequest>, questions, field, std::optional<OCSessionStatus>,
             status, field)
APP_ACTION_0(AbortCurrentSession, "abortCurrentSession")

// Attachments
APP_ACTION_1(AttachFile, "attachFile", QUrl, url, field)
APP_ACTION_1(RemoveAttachment, "removeAttachment", QString, attachmentID, field)

// Project folders
APP_ACTION_1(SetWorkspace, "setWorkspace", QString, path, field)
APP_ACTION_1(OpenLocalProject, "openLocalProject", QString, path, field)

// Onboarding and provider keys
APP_ACTION_1(CompleteOnboarding, "completeOnboarding", std::optional<QString>, prompt, field)
APP_ACTION_1(SaveOnboardingProviderKeys, "saveOnboardingProviderKeys", ProviderKeyMap, keys, secret)
APP_ACTION_0(OnboardingProviderKeysSaved, "onboardingProviderKeysSaved")
APP_ACTION_1(OnboardingProviderKeysFailed, "onboardingProviderKeysFailed", QString, message, field)
APP_ACTION_0(ProviderKeysChanged, "providerKeysChanged")
APP_ACTION_0(RestartSidecarAfterProviderKeysChanged, "restartSidecarAfterProviderKeysChanged")

// Permissions and questions
APP_ACTION_1(SetPermissionMode, "setPermissionMode", PermissionMode, mode, field)
APP_ACTION_2(ApprovePermission, "approvePermission", QString, requestID, field, OCPermissionReply, reply, field)
APP_ACTION_1(PermissionReplied, "permissionReplied", QString, requestID, field)
APP_ACTION_2(AnswerQuestion, "answerQuestion", QString, requestID, field, QuestionAnswers, answers, field)
APP_ACTION_1(QuestionAnswered, "questionAnswered", QString, requestID, field)
// The reply did not reach the engine: the question's chat (when known) and the folder it went to.
APP_ACTION_3(QuestionReplyFailed, "questionReplyFailed", std::optional<QString>, sessionID, field, QString, directory,
             field, QString, message, field)
// The engine's pending lists of one folder; `settledIDs` are the requests of that folder this app
// held when the read began and the engine no longer lists.
APP_ACTION_4(PendingPromptsLoaded, "pendingPromptsLoaded", QString, directory, field,
             std::vector<OCPermissionRequest>, permissions, field, std::vector<OCQuestionRequest>, questions, field,
             QStringList, settledIDs, field)

// Engine events and engine start
APP_ACTION_1(SseEvent, "sseEvent", SidecarEvent, event, field)
APP_ACTION_0(SseConnected, "sseConnected")
APP_ACTION_0(SseDisconnected, "sseDisconnected")
APP_ACTION_1(SidecarStarted, "sidecarStarted", SidecarRuntimeDescriptor, descriptor, field)
APP_ACTION_1(SidecarFailed, "sidecarFailed", QString, message, field)
APP_ACTION_3(SidecarExited, "sidecarExited", qint32, pid, field, int, code, field, bool, bySignal, field)

// Cloud dashboard
APP_ACTION_0(LoadCloud, "loadCloud")
APP_ACTION_2(CloudLoaded, "cloudLoaded", CloudDashboardContext, context, secret, CloudDashboardSnapshot, snapshot,
             field)
APP_ACTION_1(CloudFailed, "cloudFailed", QString, message, field)

// Sign-in
APP_ACTION_1(UpdateAuthEmail, "updateAuthEmail", QString, email, field)
APP_ACTION_1(UpdateAuthMethod, "updateAuthMethod", AuthMethod, method, field)
APP_ACTION_1(UpdateAuthPassword, "updateAuthPassword", QString, password, secret)
APP_ACTION_1(UpdateAuthConsent, "updateAuthConsent", bool, given, field)
APP_ACTION_1(AuthRestoreCompleted, "authRestoreCompleted", std::optional<CloudAuthBootstrapResult>, result, secret)
APP_ACTION_0(SignIn, "signIn")
APP_ACTION_0(ResendMagicLink, "resendMagicLink")
APP_ACTION_0(UseAnotherEmail, "useAnotherEmail")
// A magic link carries its one-time sign-in token in the URL.
APP_ACTION_1(HandleIncomingURL, "handleIncomingURL", QUrl, url, secret)
APP_ACTION_2(MagicLinkRequested, "magicLinkRequested", CloudMagicLinkChallenge, challenge, field, QString, email,
             field)
APP_ACTION_1(AuthCompleted, "authCompleted", CloudAuthBootstrapResult, result, secret)
APP_ACTION_1(AuthFailed, "authFailed", QString, message, field)

// Password and sign-out
APP_ACTION_1(UpdateCurrentPassword, "updateCurrentPassword", QString, password, secret)
APP_ACTION_1(UpdateNewPassword, "updateNewPassword", QString, password, secret)
APP_ACTION_1(UpdateConfirmPassword, "updateConfirmPassword", QString, password, secret)
APP_ACTION_0(SavePassword, "savePassword")
APP_ACTION_1(PasswordSaved, "passwordSaved", CloudPasswordState, passwordState, field)
APP_ACTION_1(PasswordSaveFailed, "passwordSaveFailed", QString, message, field)
APP_ACTION_0(RemovePassword, "removePassword")
APP_ACTION_1(PasswordRemoved, "passwordRemoved", CloudPasswordState, passwordState, field)
APP_ACTION_0(SignOut, "signOut")
APP_ACTION_0(SignedOut, "signedOut")

// Settings
APP_ACTION_1(SetSettingsPresented, "setSettingsPresented", bool, presented, field)
APP_ACTION_1(SetTheme, "setTheme", QString, themeID, field)
APP_ACTION_1(SetLanguage, "setLanguage", AppLanguage, language, field)
APP_ACTION_1(SetDeveloperMode, "setDeveloperMode", bool, enabled, field)

// Sync
APP_ACTION_0(SyncToCloud, "syncToCloud")
APP_ACTION_1(SyncCompleted, "syncCompleted", QDateTime, completedAt, field)
APP_ACTION_1(SyncFailed, "syncFailed", QString, message, field)
APP_ACTION_0(AppDidResignActive, "appDidResignActive")

// Share
APP_ACTION_0(ShareCurrentSession, "shareCurrentSession")
APP_ACTION_1(ShareCreated, "shareCreated", SessionShare, share, field)
APP_ACTION_1(ShareFailed, "shareFailed", QString, message, field)
APP_ACTION_0(ClearShareLink, "clearShareLink")

// Relay of sessions to other devices
APP_ACTION_0(EnableRelay, "enableRelay")
APP_ACTION_2(RelayRegistered, "relayRegistered", QString, sessionID, field, QString, desktopToken, secret)
APP_ACTION_1(RelayRegisterFailed, "relayRegisterFailed", QString, message, field)
APP_ACTION_0(RelayPollTick, "relayPollTick")
APP_ACTION_2(RelayPromptReceived, "relayPromptReceived", QString, sessionID, field, QString, prompt, field)
APP_ACTION_1(RelayPublishSnapshot, "relayPublishSnapshot", QString, sessionID, field)
APP_ACTION_2(RelayPushResult, "relayPushResult", QString, sessionID, field, QString, itemJSON, field)
APP_ACTION_2(RelayPushStatus, "relayPushStatus", QString, sessionID, field, QString, snapshotJSON, field)
APP_ACTION_1(RelayPushFailed, "relayPushFailed", QString, message, field)
APP_ACTION_2(RelayPollCursorUpdated, "relayPollCursorUpdated", QString, sessionID, field, qint64, cursor, field)
APP_ACTION_0(DisableRelay, "disableRelay")

// Errors
APP_ACTION_0(ClearError, "clearError")

#undef APP_ACTION_0
#undef APP_ACTION_1
#undef APP_ACTION_2
#undef APP_ACTION_3
#undef APP_ACTION_4

} // namespace AppFeature::actions

namespace AppFeature {

using Action = std::variant<
    actions::Task, actions::SetActiveTab, actions::SetActiveChatSubTab, actions::SelectChat,
    actions::CreateNewSession, actions::StartNewChat, actions::RequestDeleteSelection, actions::RequestDeleteChat,
    actions::CancelDeletion, actions::ConfirmDeletion, actions::SessionsLoaded, actions::SessionCreated,
    actions::SessionLoadFailed, actions::SessionDeleted, actions::DeleteFailed,
    actions::UpdateChatDraft, actions::SendChatDraft, actions::PromptSent, actions::PromptFailed,
    actions::MessagesLoaded, actions::ActiveSessionReconciled, actions::AbortCurrentSession,
    actions::AttachFile, actions::RemoveAttachment,
    actions::SetWorkspace, actions::OpenLocalProject,
    actions::CompleteOnboarding, actions::SaveOnboardingProviderKeys, actions::OnboardingProviderKeysSaved,
    actions::OnboardingProviderKeysFailed, actions::ProviderKeysChanged, actions::RestartSidecarAfterProviderKeysChanged,
    actions::SetPermissionMode, actions::ApprovePermission, actions::PermissionReplied, actions::AnswerQuestion,
    actions::QuestionAnswered, actions::QuestionReplyFailed, actions::PendingPromptsLoaded,
    actions::SseEvent, actions::SseConnected, actions::SseDisconnected, actions::SidecarStarted, actions::SidecarFailed,
    actions::SidecarExited,
    actions::LoadCloud, actions::CloudLoaded, actions::CloudFailed,
    actions::UpdateAuthEmail, actions::UpdateAuthMethod, actions::UpdateAuthPassword, actions::UpdateAuthConsent,
    actions::AuthRestoreCompleted, actions::SignIn, actions::ResendMagicLink, actions::UseAnotherEmail,
    actions::HandleIncomingURL, actions::MagicLinkRequested, actions::AuthCompleted, actions::AuthFailed,
    actions::UpdateCurrentPassword, actions::UpdateNewPassword, actions::UpdateConfirmPassword, actions::SavePassword,
    actions::PasswordSaved, actions::PasswordSaveFailed, actions::RemovePassword, actions::PasswordRemoved,
    actions::SignOut, actions::SignedOut,
    actions::SetSettingsPresented, actions::SetTheme, actions::SetLanguage, actions::SetDeveloperMode,
    actions::SyncToCloud, actions::SyncCompleted, actions::SyncFailed, actions::AppDidResignActive,
    actions::ShareCurrentSession, actions::ShareCreated, actions::ShareFailed, actions::ClearShareLink,
    actions::EnableRelay, actions::RelayRegistered, actions::RelayRegisterFailed, actions::RelayPollTick,
    actions::RelayPromptReceived, actions::RelayPublishSnapshot, actions::RelayPushResult, actions::RelayPushStatus,
    actions::RelayPushFailed, actions::RelayPollCursorUpdated, actions::DisableRelay,
    actions::ClearError>;

inline constexpr std::size_t actionCaseCount = std::variant_size_v<Action>;
static_assert(actionCaseCount == 94);

namespace detail {
template <std::size_t... I>
constexpr std::array<const char*, sizeof...(I)> caseNames(std::index_sequence<I...>)
{
    return {std::variant_alternative_t<I, Action>::caseName...};
}
} // namespace detail

// Every case name in declaration order: "task" first, "clearError" last.
inline constexpr std::array<const char*, actionCaseCount> actionCaseNames =
    detail::caseNames(std::make_index_sequence<actionCaseCount>{});

// The case name of an action, for log lines.
inline const char* caseName(const Action& action)
{
    return actionCaseNames[action.index()];
}

// "caseName{member: value, ...}" with secrets redacted.
QString describe(const Action& action);

} // namespace AppFeature

// Describing an action visits all 94 cases with their payload records: compiled once, in
// AppFeatureAction.cpp, rather than in every test that prints an action.
extern template QString describeValue(const AppFeature::Action&);
