#pragma once

// The application's one state record. The reducer is its only writer; views read it and observe
// single fields (Store::observe with a selector), so a field's value must be cheap to copy and to
// compare: the transcript holds shared immutable messages (SharedList), the session lists are
// implicitly shared Qt containers, and every copy of the state shares them.
//
// The fields are declared once, in APP_FEATURE_STATE_FIELDS below; the members with their defaults,
// the field list (names, equality, changed fields, dumps with secrets redacted) all come from it.
// Invariants the reducer keeps (invariantViolations() checks them):
// - cloudReady is true exactly when cloudContext is set (write both with setCloudContext);
// - streamingStartedAt is none whenever isStreaming is false (startStreaming / stopStreaming);
// - recentWorkspaces and recentLocalDirectories hold at most five distinct canonical folders,
//   most recent first (withRecentFolder);
// - pendingPrompts holds no entry without a prompt (the helpers of AppFeature+Prompts.h);
// - workspacePath is empty or a canonical project folder (ProjectPath.h).
// Secrets (the sign-in password, the password drafts, the cloud context with its access token,
// the relay's desktop tokens) are declared secret and print "<redacted>" in every dump and diff.
// The sign-in password is cleared once a sign-in completes.

#include "AppFeatureStateTypes.h"
#include "FieldList.h"
#include "ProjectPath.h"
#include "SharedList.h"

#include "Models/AppLanguage.h"
#include "Models/AttachedFile.h"
#include "Models/Cloud/CloudDashboard.h"
#include "Models/OCMessage.h"
#include "Models/OCPermissionRequest.h"
#include "Models/OCQuestionRequest.h"
#include "Models/OCSession.h"
#include "Models/SidecarRuntimeDescriptor.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace AppFeature {

struct State;

// The composer as it was when a prompt left it, kept until the engine has taken the prompt: a send
// that fails puts it back into an empty composer of its own chat, so a failed prompt is never lost.
struct UnsentPrompt {
    QString draft;
    QList<AttachedFile> attachments;
    std::optional<QString> sessionID; // the chat it was sent to; none while a new chat is created
    QString folder;                   // where that chat lives
    std::optional<QString> failure;   // set once the send failed while another chat was open

    bool operator==(const UnsentPrompt&) const = default;
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("draft", &UnsentPrompt::draft),
                          fieldlist::field("attachments", &UnsentPrompt::attachments),
                          fieldlist::field("sessionID", &UnsentPrompt::sessionID),
                          fieldlist::field("folder", &UnsentPrompt::folder),
                          fieldlist::field("failure", &UnsentPrompt::failure)};
    }
};

// The prompts the engine waits on in one chat, and the folder the engine asked them in (a re-read
// of a folder's pending lists settles the prompts asked there).
struct PendingPrompts {
    QString folder;
    QList<OCPermissionRequest> permissions;
    QList<OCQuestionRequest> questions;

    bool operator==(const PendingPrompts&) const = default;
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("folder", &PendingPrompts::folder),
                          fieldlist::field("permissions", &PendingPrompts::permissions),
                          fieldlist::field("questions", &PendingPrompts::questions)};
    }
};

// A permission request the engine asked and has not reported answered: a reply, wherever it comes
// from, goes to this chat's folder.
struct AskedPermission {
    QString sessionID;
    QString folder;

    bool operator==(const AskedPermission&) const = default;
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("sessionID", &AskedPermission::sessionID),
                          fieldlist::field("folder", &AskedPermission::folder)};
    }
};

// The text the stream delivered for a text or reasoning part still under way in a chat that is not
// on screen (or whose transcript is still loading). The engine's transcript holds such a part empty
// until it ends, so this is all that shows what was already said when the user returns mid-answer.
struct StreamedPart {
    QString sessionID;
    QString messageID;
    QString type; // "text" or "reasoning"
    QString text;

    bool operator==(const StreamedPart&) const = default;
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("sessionID", &StreamedPart::sessionID),
                          fieldlist::field("messageID", &StreamedPart::messageID),
                          fieldlist::field("type", &StreamedPart::type),
                          fieldlist::field("text", &StreamedPart::text)};
    }
};

// X(type, name, default, field|secret), in declaration order; the order is the order of equality,
// of changed-field reports and of dumps.
#define APP_FEATURE_STATE_FIELDS(X)                                                                 \
    /* chat and sessions */                                                                         \
    X(std::optional<Selection>, selection, std::nullopt, field)                                     \
    X(std::optional<PendingDeletionTarget>, pendingDeletion, std::nullopt, field)                   \
    X(ActiveTab, activeTab, ActiveTab::code, field)                                                 \
    X(ChatSubTab, activeChatSubTab, ChatSubTab::chat, field)                                        \
    X(QList<OCSession>, sessions, {}, field)                                                        \
    X(SessionsByFolder, cachedSessionsByWorkspace, {}, field)                                       \
    X(QString, chatDraft, {}, field)                                                                \
    X(Transcript, messages, {}, field)                                                              \
    X(bool, isStreaming, false, field)                                                              \
    X(std::optional<QDateTime>, streamingStartedAt, std::nullopt, field)                            \
    X(QList<AttachedFile>, attachedFiles, {}, field)                                                \
    X(QList<UnsentPrompt>, unsentPrompts, {}, field)                                                \
    X(PermissionMode, permissionMode, PermissionMode::autopilot, field)                             \
    /* every chat's waiting prompts, by session id; a chat without any has no entry */           \
    X(PendingPromptsBySession, pendingPrompts, {}, field)                                           \
    /* permission requests the engine asked (any chat), by request id */                           \
    X(AskedPermissions, askedPermissions, {}, field)                                                \
    /* streamed text of parts under way outside the open transcript, by part id */                 \
    X(StreamedParts, streamedParts, {}, field)                                                      \
    /* project folders */                                                                           \
    X(QString, workspacePath, {}, field)                                                            \
    X(QStringList, recentWorkspaces, {}, field)                                                     \
    X(QStringList, recentLocalDirectories, {}, field)                                               \
    X(bool, isSwitchingWorkspace, false, field)                                                     \
    /* onboarding */                                                                                \
    X(bool, hasCompletedOnboarding, false, field)                                                   \
    X(bool, shouldCreateFirstSessionAfterOnboarding, false, field)                                  \
    X(bool, shouldAutoSendPromptAfterOnboarding, false, field)                                      \
    X(bool, onboardingSavingKeys, false, field)                                                     \
    X(std::optional<QString>, onboardingKeysError, std::nullopt, field)                             \
    /* engine link */                                                                               \
    X(bool, sidecarReady, false, field)                                                             \
    /* an engine start is under way (what the welcome screen's "starting" line says) */           \
    X(bool, sidecarStarting, false, field)                                                          \
    /* when the engine last ended by itself; a second end within a minute is not restarted */     \
    X(std::optional<QDateTime>, lastEngineExitAt, std::nullopt, field)                              \
    X(std::optional<SidecarRuntimeDescriptor>, runtimeDescriptor, std::nullopt, field)              \
    X(bool, sseConnected, false, field)                                                             \
    X(std::optional<QString>, lastError, std::nullopt, field)                                       \
    /* cloud account and sign-in */                                                                 \
    X(std::optional<CloudDashboardContext>, cloudContext, std::nullopt, secret)                     \
    X(std::optional<CloudDashboardSnapshot>, cloudSnapshot, std::nullopt, field)                    \
    X(bool, cloudReady, false, field)                                                               \
    X(QString, authEmail, {}, field)                                                                \
    X(AuthMethod, authMethod, AuthMethod::magicLink, field)                                         \
    X(QString, authPassword, {}, secret)                                                            \
    X(bool, authConsentGiven, false, field)                                                         \
    X(AuthStatus, authStatus, AuthStatus::authenticated, field)                                     \
    X(std::optional<QString>, authMessage, std::nullopt, field)                                     \
    X(std::optional<CloudAuthProfile>, authProfile, std::nullopt, field)                            \
    /* password form */                                                                             \
    X(QString, currentPasswordDraft, {}, secret)                                                    \
    X(QString, newPasswordDraft, {}, secret)                                                        \
    X(QString, confirmPasswordDraft, {}, secret)                                                    \
    X(PasswordStatus, passwordStatus, PasswordStatus::idle, field)                                  \
    X(std::optional<QString>, passwordMessage, std::nullopt, field)                                 \
    /* settings */                                                                                  \
    X(bool, showSettings, false, field)                                                             \
    X(QString, themeID, QStringLiteral("midnight"), field)                                          \
    X(AppLanguage, language, AppLanguage::ru, field)                                                \
    X(bool, developerMode, false, field)                                                            \
    /* sync, relay and sharing */                                                                   \
    X(std::optional<QDateTime>, lastSyncedAt, std::nullopt, field)                                  \
    X(SyncCursors, sessionSyncCursors, {}, field)                                                   \
    X(RelayTokens, relayDesktopTokensBySession, {}, secret)                                         \
    X(bool, relayPollingActive, false, field)                                                       \
    X(RelayCursors, relayCursorsBySession, {}, field)                                               \
    /* sessions whose registration was tried since the engine's stream (re)connected; sorted */   \
    X(QStringList, relayRegistrationTried, {}, field)                                               \
    /* a failed registration has been shown since then */                                         \
    X(bool, relayRegisterFailureShown, false, field)                                                \
    X(std::optional<QString>, activeShareLink, std::nullopt, field)

struct State {
    using Selection = AppFeature::Selection;
    using PendingDeletionTarget = AppFeature::PendingDeletionTarget;
    using PermissionMode = AppFeature::PermissionMode;
    using SelectedLocation = AppFeature::SelectedLocation;
    using SessionWithLocation = AppFeature::SessionWithLocation;
    using AuthMethod = AppFeature::AuthMethod;
    using AuthStatus = AppFeature::AuthStatus;
    using PasswordStatus = AppFeature::PasswordStatus;

    using Transcript = SharedList<OCMessage>;
    using SyncCursors = QMap<QString, qint64>;
    using RelayTokens = QMap<QString, QString>;
    using RelayCursors = QMap<QString, qint64>;
    using PendingPromptsBySession = QMap<QString, PendingPrompts>;
    using AskedPermissions = QMap<QString, AskedPermission>;
    using StreamedParts = QMap<QString, StreamedPart>;

    static constexpr int recentFolderLimit = 5;

#define APP_FEATURE_STATE_MEMBER(type, name, initial, kind) type name = initial;
    APP_FEATURE_STATE_FIELDS(APP_FEATURE_STATE_MEMBER)
#undef APP_FEATURE_STATE_MEMBER

    static constexpr auto fieldList()
    {
#define APP_FEATURE_STATE_FIELD(type, name, initial, kind) fieldlist::kind(#name, &State::name),
        return FieldSet{APP_FEATURE_STATE_FIELDS(APP_FEATURE_STATE_FIELD)};
#undef APP_FEATURE_STATE_FIELD
    }

    // Declared here and compiled once, in AppFeatureState.cpp: the state's 58 fields, copied,
    // moved, compared and destroyed inline, cost every unit that holds a state tens of seconds.
    State();
    State(const State& other);
    State(State&& other) noexcept;
    State& operator=(const State& other);
    State& operator=(State&& other) noexcept;
    ~State();
    friend bool operator==(const State& a, const State& b);

    // The names of the fields, in declaration order.
    static QStringList fieldNames();
    // The names of the fields whose values differ between `before` and `after`, in declaration order.
    static QStringList changedFields(const State& before, const State& after);
    // One "name: value" line per field, secrets redacted.
    QString dump() const;

    // ---- derived values, recomputed on every read ----------------------------------------------

    // Every known chat of every folder, each at its canonical folder, newest first (stable). The
    // live list replaces the current folder's cached list (even when empty, if the folder has one);
    // a session id appears once, the first copy in folder-key order winning.
    QList<SessionWithLocation> allSessions() const;
    // The session id of the selection; none when no chat is open.
    std::optional<QString> activeSessionID() const;
    // The open chat's waiting prompts, in arrival order; empty when no chat is open.
    QList<OCPermissionRequest> pendingPermissions() const;
    QList<OCQuestionRequest> pendingQuestions() const;
    // The last component of workspacePath as stored; "" when none is chosen, "/" for the root.
    QString workspaceDisplayName() const;
    // workspacePath as stored, as a local location; none when empty, a cloud path or the
    // workspace mount.
    std::optional<SelectedLocation> selectedLocation() const;
    // Signed in with first-run onboarding still to do.
    bool showsOnboarding() const;
    static QString defaultWorkspacePath() { return {}; }

    // ---- project-folder paths (ProjectPath.h) ---------------------------------------------------

    static std::optional<QString> canonicalLocalProjectPath(const QString& text)
    {
        return projectPath::canonicalLocalProjectPath(text);
    }
    static QStringList canonicalLocalProjectPaths(const QStringList& paths, int limit)
    {
        return projectPath::canonicalLocalProjectPaths(paths, limit);
    }
    static SessionsByFolder canonicalSessionsCache(const std::map<QString, std::vector<OCSession>>& cache)
    {
        return projectPath::canonicalSessionsCache(cache);
    }
    // A recent-folder list with `folder` moved to the front: canonical, distinct, at most five.
    static QStringList withRecentFolder(const QString& folder, const QStringList& recent);

    // ---- writes that keep the invariants --------------------------------------------------------

    // Sets the cloud context and cloudReady together.
    void setCloudContext(std::optional<CloudDashboardContext> context);
    // Marks the chat as streaming; an earlier start time is kept.
    void startStreaming(const QDateTime& now);
    // Ends streaming and forgets its start time.
    void stopStreaming();

    // One line per broken invariant (see the top of this header); empty when all hold.
    QStringList invariantViolations() const;
};

} // namespace AppFeature

// Describing the state and its deep fields is compiled once, in AppFeatureState.cpp, rather than
// in every test that prints a state diff.
extern template QString describeValue(const AppFeature::State&);
extern template QString describeValue(const AppFeature::State::Transcript&);
extern template QString describeValue(const QList<OCSession>&);
extern template QString describeValue(const SessionsByFolder&);
extern template QString describeValue(const QList<OCPermissionRequest>&);
extern template QString describeValue(const QList<OCQuestionRequest>&);
extern template QString describeValue(const QList<AttachedFile>&);
extern template QString describeValue(const std::optional<SidecarRuntimeDescriptor>&);
extern template QString describeValue(const std::optional<CloudDashboardContext>&);
extern template QString describeValue(const std::optional<CloudDashboardSnapshot>&);
extern template QString describeValue(const std::optional<CloudAuthProfile>&);
