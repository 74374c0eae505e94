#pragma once

// The application's one action set: every user intent and every outcome of outside work reaches
// the state as one of these 94 cases, in declaration order from `task` to `clearError`.
//
// Each case is a small aggregate in AppFeature::actions with named members, `= default` equality
// and its case name; AppFeature::Action holds one of them. Building and matching:
//
//   store.send(actions::SelectChat{.sessionID = id});
//   if (const auto* loaded = AppFeature::get_if<actions::SessionsLoaded>(&action)) ...
//   AppFeature::holds_alternative<actions::SendChatDraft>(action)
//
// Members marked secret (passwords, provider keys, relay tokens, the magic link, anything holding
// the cloud access token) print "<redacted>" in dumps, log lines and test failures.
//
// Compile cost: an action is not a std::variant (see Action below); its copies, comparison and
// description are compiled once, in AppFeatureAction.cpp, and only the reducer's dispatch visits
// the cases.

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

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <optional>
#include <tuple>
#include <type_traits>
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
        static constexpr auto fieldList() { return FieldSet{fieldlist::k1(#m1, &Type::m1)}; }     \
    };
#define APP_ACTION_2(Type, name, T1, m1, k1, T2, m2, k2)                                            \
    struct Type {                                                                                   \
        static constexpr const char* caseName = name;                                               \
        T1 m1{};                                                                                    \
        T2 m2{};                                                                                    \
        bool operator==(const Type&) const = default;                                               \
        static constexpr auto fieldList()                                                           \
        {                                                                                           \
            return FieldSet{fieldlist::k1(#m1, &Type::m1), fieldlist::k2(#m2, &Type::m2)};         \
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
            return FieldSet{fieldlist::k1(#m1, &Type::m1), fieldlist::k2(#m2, &Type::m2),          \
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
            return FieldSet{fieldlist::k1(#m1, &Type::m1), fieldlist::k2(#m2, &Type::m2),          \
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

// Every case, in declaration order.
#define APP_FEATURE_ACTION_CASES(X) \
    X(Task) X(SetActiveTab) X(SetActiveChatSubTab) X(SelectChat) X(CreateNewSession) X(StartNewChat) \
    X(RequestDeleteSelection) X(RequestDeleteChat) X(CancelDeletion) X(ConfirmDeletion) X(SessionsLoaded) \
    X(SessionCreated) X(SessionLoadFailed) X(SessionDeleted) X(DeleteFailed) X(UpdateChatDraft) X(SendChatDraft) \
    X(PromptSent) X(PromptFailed) X(MessagesLoaded) X(ActiveSessionReconciled) X(AbortCurrentSession) X(AttachFile) \
    X(RemoveAttachment) X(SetWorkspace) X(OpenLocalProject) X(CompleteOnboarding) X(SaveOnboardingProviderKeys) \
    X(OnboardingProviderKeysSaved) X(OnboardingProviderKeysFailed) X(ProviderKeysChanged) \
    X(RestartSidecarAfterProviderKeysChanged) X(SetPermissionMode) X(ApprovePermission) X(PermissionReplied) \
    X(AnswerQuestion) X(QuestionAnswered) X(QuestionReplyFailed) X(PendingPromptsLoaded) X(SseEvent) \
    X(SseConnected) X(SseDisconnected) X(SidecarStarted) X(SidecarFailed) X(SidecarExited) X(LoadCloud) \
    X(CloudLoaded) X(CloudFailed) X(UpdateAuthEmail) X(UpdateAuthMethod) X(UpdateAuthPassword) X(UpdateAuthConsent) \
    X(AuthRestoreCompleted) X(SignIn) X(ResendMagicLink) X(UseAnotherEmail) X(HandleIncomingURL) \
    X(MagicLinkRequested) X(AuthCompleted) X(AuthFailed) X(UpdateCurrentPassword) X(UpdateNewPassword) \
    X(UpdateConfirmPassword) X(SavePassword) X(PasswordSaved) X(PasswordSaveFailed) X(RemovePassword) \
    X(PasswordRemoved) X(SignOut) X(SignedOut) X(SetSettingsPresented) X(SetTheme) X(SetLanguage) \
    X(SetDeveloperMode) X(SyncToCloud) X(SyncCompleted) X(SyncFailed) X(AppDidResignActive) X(ShareCurrentSession) \
    X(ShareCreated) X(ShareFailed) X(ClearShareLink) X(EnableRelay) X(RelayRegistered) X(RelayRegisterFailed) \
    X(RelayPollTick) X(RelayPromptReceived) X(RelayPublishSnapshot) X(RelayPushResult) X(RelayPushStatus) \
    X(RelayPushFailed) X(RelayPollCursorUpdated) X(DisableRelay) X(ClearError)

template <class First, class...>
struct FirstOf {
    using type = First;
};

// The cases as a list, for the action's storage and its case table.
template <class... Cases>
struct CaseList {
    static constexpr std::size_t size = sizeof...(Cases);
    static constexpr std::size_t storageSize = std::max({sizeof(Cases)...});
    static constexpr std::size_t storageAlignment = std::max({alignof(Cases)...});
    // The position of `Case` in the list; `size` when it is not a case.
    template <class Case>
    static constexpr std::size_t indexOf()
    {
        constexpr bool matches[] = {std::is_same_v<Case, Cases>...};
        for (std::size_t i = 0; i < size; ++i)
            if (matches[i])
                return i;
        return size;
    }
};

#define APP_FEATURE_ACTION_ALTERNATIVE(Case) , actions::Case
#define APP_FEATURE_DROP_FIRST(...) APP_FEATURE_DROP_FIRST_(__VA_ARGS__)
#define APP_FEATURE_DROP_FIRST_(first, ...) __VA_ARGS__
using ActionCases = CaseList<APP_FEATURE_DROP_FIRST(APP_FEATURE_ACTION_CASES(APP_FEATURE_ACTION_ALTERNATIVE))>;
#undef APP_FEATURE_DROP_FIRST_
#undef APP_FEATURE_DROP_FIRST
#undef APP_FEATURE_ACTION_ALTERNATIVE

inline constexpr std::size_t actionCaseCount = ActionCases::size;
static_assert(actionCaseCount == 94);

template <class T>
concept ActionCase = ActionCases::indexOf<std::remove_cvref_t<T>>() < actionCaseCount;

// One action: exactly one of the cases, like a variant of them, matched with this namespace's
// get_if, holds_alternative and visit (the standard variant's names and meanings).
//
// Not a std::variant: libstdc++'s variant of 94 alternatives instantiates a recursive union and
// visitation tables for every alternative wherever an action is built, copied, compared or
// destroyed, which cost every unit that merely passed an action around tens of seconds and
// hundreds of megabytes of code. Here a case is placed in plain storage, and copying, moving,
// comparing and destroying go through one table of the cases, compiled once in AppFeatureAction.cpp.
class Action {
public:
    template <ActionCase Case>
    Action(Case value) : m_index(ActionCases::indexOf<Case>())
    {
        ::new (static_cast<void*>(m_storage)) Case(std::move(value));
    }
    Action(const Action& other);
    Action(Action&& other) noexcept;
    Action& operator=(const Action& other);
    Action& operator=(Action&& other) noexcept;
    ~Action();

    // The position of the held case in declaration order ("task" is 0).
    std::size_t index() const noexcept { return m_index; }

    template <ActionCase Case>
    const Case* getIf() const noexcept
    {
        return m_index == ActionCases::indexOf<Case>() ? std::launder(reinterpret_cast<const Case*>(m_storage)) : nullptr;
    }
    template <ActionCase Case>
    Case* getIf() noexcept
    {
        return m_index == ActionCases::indexOf<Case>() ? std::launder(reinterpret_cast<Case*>(m_storage)) : nullptr;
    }

    // Calls `visitor` with the held case; every case's call must return the same type.
    template <class Visitor>
    decltype(auto) visit(Visitor&& visitor) const
    {
        return visitWith(std::forward<Visitor>(visitor), static_cast<ActionCases*>(nullptr));
    }

    friend bool operator==(const Action& a, const Action& b);

private:
    template <class Visitor, class... Cases>
    decltype(auto) visitWith(Visitor&& visitor, CaseList<Cases...>*) const
    {
        using Result = std::invoke_result_t<Visitor&, const typename FirstOf<Cases...>::type&>;
        using Call = Result (*)(Visitor&, const void*);
        static constexpr Call calls[] = {[](Visitor& v, const void* storage) -> Result {
            return v(*std::launder(static_cast<const Cases*>(storage)));
        }...};
        return calls[m_index](visitor, m_storage);
    }

    alignas(ActionCases::storageAlignment) unsigned char m_storage[ActionCases::storageSize];
    std::size_t m_index;
};

// The standard variant access, for an action.
template <ActionCase Case>
bool holds_alternative(const Action& action) noexcept
{
    return action.index() == ActionCases::indexOf<Case>();
}
template <ActionCase Case>
const Case* get_if(const Action* action) noexcept
{
    return action ? action->getIf<Case>() : nullptr;
}
template <ActionCase Case>
Case* get_if(Action* action) noexcept
{
    return action ? action->getIf<Case>() : nullptr;
}
// The held case; throws std::bad_variant_access when the action holds another.
template <ActionCase Case>
const Case& get(const Action& action)
{
    if (const Case* value = action.getIf<Case>())
        return *value;
    throw std::bad_variant_access();
}
template <class Visitor>
decltype(auto) visit(Visitor&& visitor, const Action& action)
{
    return action.visit(std::forward<Visitor>(visitor));
}

// Every case name in declaration order: "task" first, "clearError" last.
#define APP_FEATURE_ACTION_CASE_NAME(Case) actions::Case::caseName,
inline constexpr std::array<const char*, actionCaseCount> actionCaseNames = {
    APP_FEATURE_ACTION_CASES(APP_FEATURE_ACTION_CASE_NAME)};
#undef APP_FEATURE_ACTION_CASE_NAME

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
template <>
QString describeValue(const AppFeature::Action& action);
