/*
 * Pure value rules for the settings sheet: token counts, the version line, whether the password
 * form can be saved, and a file name for the data archive, each computed only from its arguments.
 */
#include "SettingsFormat.h"

#include <algorithm>

namespace SettingsFormat {

QString formatTokens(qint64 count)
{
    // Thresholds are checked largest first: 3 400 000 gives "3.4M", 1 999 gives "2K" and -5 000
    // falls through to "-5000".
    if (count >= 1'000'000)
        return QString::asprintf("%.1fM", double(count) / 1'000'000.0);
    if (count >= 1'000)
        return QString::asprintf("%.0fK", double(count) / 1'000.0);
    return QString::number(count);
}

QString versionText(const QVariantMap& info)
{
    const auto text = [&info](const char* key, const QString& fallback) {
        const QVariant value = info.value(QString::fromLatin1(key));
        // Only a QString-typed value counts; a number stored under the key reads as the fallback.
        // A table holding only a short version of "2.1" gives "v2.1 (1)".
        return value.typeId() == QMetaType::QString ? value.toString() : fallback;
    };
    return QStringLiteral("v") + text("CFBundleShortVersionString", QStringLiteral("1.0")) + QStringLiteral(" (")
        + text("CFBundleVersion", QStringLiteral("1")) + QStringLiteral(")");
}

bool hasPassword(const AppFeature::State& state)
{
    if (!state.authProfile)
        return false;
    const auto& providers = state.authProfile->providers;
    return std::find(providers.begin(), providers.end(), CloudAuthProvider::password) != providers.end();
}

bool canSavePassword(const AppFeature::State& state)
{
    // Only the emptiness of the drafts is checked here.
    return !state.newPasswordDraft.isEmpty() && !state.confirmPasswordDraft.isEmpty()
        && state.passwordStatus != AppFeature::PasswordStatus::saving
        && (!hasPassword(state) || !state.currentPasswordDraft.isEmpty());
}

QString exportFileName(const QString& userID)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    for (const QChar c : userID) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Other_NotAssigned || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
        safe += control || reserved.contains(c) ? QChar(u'_') : c;
    }
    // Each pass turns ".." into "_". After the slash has been replaced above, "a/b...c" becomes
    // "a_b_.c".
    while (safe.contains(QStringLiteral("..")))
        safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    safe = safe.left(100);
    // The name is cut to 100 characters first; an id that is empty or all spaces gets "user" in
    // its place.
    if (safe.trimmed().isEmpty())
        safe = QStringLiteral("user");
    return QStringLiteral("queltcode-") + safe + QStringLiteral(".zip");
}

} // namespace SettingsFormat
