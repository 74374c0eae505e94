#pragma once

// The small value types of the root feature: tabs, the selected chat, the chat awaiting deletion,
// the composer's permission mode, where a session lives, the sign-in and password form states, and
// the transcript's list type (the state's messages and what a re-read brings).
// `AppFeature::State` re-exports the ones that belong to it (State::Selection, State::AuthStatus...).

#include "SharedList.h"

#include "Models/Json.h"
#include "Models/OCMessage.h"
#include "Models/OCSession.h"

#include <QHash>
#include <QString>

#include <optional>

namespace AppFeature {

// A chat's messages: shared immutable values (the state's transcript, and what a re-read brings).
using Transcript = SharedList<OCMessage>;

// The top-level tab. One case, so any two values are equal.
enum class ActiveTab { code };

// The chat screen's sub-tab: the conversation or the browser over the project's files.
enum class ChatSubTab { chat, files };

// Chosen and shown in the composer and kept across runs; nothing else depends on it.
enum class PermissionMode { autopilot, smart, manual };

// The English display text: "Autopilot", "Smart", "Manual".
QString label(PermissionMode mode);

// The mode a stored preference names. A non-empty text that names no mode is logged and gives
// none, so the caller keeps its default; an absent or empty text gives none silently.
std::optional<PermissionMode> permissionModeFromStored(const std::optional<QString>& stored);

// The sign-in method chosen on the sign-in form.
enum class AuthMethod { magicLink, password };

// Where the sign-in stands; every status but `authenticated` shows the sign-in screen.
enum class AuthStatus { restoring, signedOut, sendingMagicLink, awaitingLink, signingInWithPassword, authenticated, failed };

// Progress of the settings' password form. Not stored or shown as text, so it has no raw values;
// `toString` names the case for dumps and test output only.
enum class PasswordStatus { idle, saving, saved, failed };
QString toString(PasswordStatus status);

// The open chat: an engine session id.
struct Selection {
    QString sessionID;

    static Selection chat(QString sessionID) { return {std::move(sessionID)}; }
    bool operator==(const Selection&) const = default;
    static auto jsonFields() { return FieldSet{json::field("chat", &Selection::sessionID)}; }
};

// The chat waiting for the user to confirm its deletion. An absent title and an empty one differ.
struct PendingDeletionTarget {
    QString id;
    std::optional<QString> title;

    static PendingDeletionTarget chat(QString id, std::optional<QString> title)
    {
        return {std::move(id), std::move(title)};
    }
    bool operator==(const PendingDeletionTarget&) const = default;
    static auto jsonFields()
    {
        return FieldSet{json::field("id", &PendingDeletionTarget::id),
                          json::field("title", &PendingDeletionTarget::title)};
    }
};

// Where a session lives: a local project folder.
struct SelectedLocation {
    QString path;

    static SelectedLocation local(QString path) { return {std::move(path)}; }
    bool operator==(const SelectedLocation&) const = default;
    static auto jsonFields() { return FieldSet{json::field("local", &SelectedLocation::path)}; }
};

// An engine session paired with its project folder, as the chat lists show it. Lists identify an
// entry by the session's id; equality compares the whole session and the folder.
struct SessionWithLocation {
    OCSession session;
    SelectedLocation location;

    const QString& id() const { return session.id; }
    const std::optional<QString>& title() const { return session.title; }

    bool operator==(const SessionWithLocation&) const = default;
    static auto jsonFields()
    {
        return FieldSet{json::field("session", &SessionWithLocation::session),
                          json::field("location", &SessionWithLocation::location)};
    }
};

inline size_t qHash(ActiveTab, size_t seed = 0) noexcept { return seed; }
inline size_t qHash(const Selection& value, size_t seed = 0) noexcept { return ::qHash(value.sessionID, seed); }
inline size_t qHash(const SelectedLocation& value, size_t seed = 0) noexcept { return ::qHash(value.path, seed); }

} // namespace AppFeature

template <>
struct json::EnumNames<AppFeature::ActiveTab> {
    static constexpr std::array<std::pair<AppFeature::ActiveTab, std::string_view>, 1> table{{
        {AppFeature::ActiveTab::code, "code"},
    }};
};

template <>
struct json::EnumNames<AppFeature::ChatSubTab> {
    static constexpr std::array<std::pair<AppFeature::ChatSubTab, std::string_view>, 2> table{{
        {AppFeature::ChatSubTab::chat, "chat"},
        {AppFeature::ChatSubTab::files, "files"},
    }};
};

template <>
struct json::EnumNames<AppFeature::PermissionMode> {
    static constexpr std::array<std::pair<AppFeature::PermissionMode, std::string_view>, 3> table{{
        {AppFeature::PermissionMode::autopilot, "autopilot"},
        {AppFeature::PermissionMode::smart, "smart"},
        {AppFeature::PermissionMode::manual, "manual"},
    }};
};

template <>
struct json::EnumNames<AppFeature::AuthMethod> {
    static constexpr std::array<std::pair<AppFeature::AuthMethod, std::string_view>, 2> table{{
        {AppFeature::AuthMethod::magicLink, "magicLink"},
        {AppFeature::AuthMethod::password, "password"},
    }};
};

template <>
struct json::EnumNames<AppFeature::AuthStatus> {
    static constexpr std::array<std::pair<AppFeature::AuthStatus, std::string_view>, 7> table{{
        {AppFeature::AuthStatus::restoring, "restoring"},
        {AppFeature::AuthStatus::signedOut, "signedOut"},
        {AppFeature::AuthStatus::sendingMagicLink, "sendingMagicLink"},
        {AppFeature::AuthStatus::awaitingLink, "awaitingLink"},
        {AppFeature::AuthStatus::signingInWithPassword, "signingInWithPassword"},
        {AppFeature::AuthStatus::authenticated, "authenticated"},
        {AppFeature::AuthStatus::failed, "failed"},
    }};
};

QUELT_JSON_EXTERN_RECORD(AppFeature::Selection);
QUELT_JSON_EXTERN_RECORD(AppFeature::PendingDeletionTarget);
QUELT_JSON_EXTERN_RECORD(AppFeature::SelectedLocation);
QUELT_JSON_EXTERN_RECORD(AppFeature::SessionWithLocation);
