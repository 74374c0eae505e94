/*
 * Builds an AppPreferencesStore whose load and save functions each capture one settings opener and
 * call it afresh. Every read or write therefore works on a new QSettings that is destroyed when
 * the call returns. The readers accept the shapes different settings formats give back: a typed
 * value, a string or a variant list. They fall back to an empty or off value otherwise. live and
 * iniFile differ only in the opener they pass to withSettings.
 */
#include "AppPreferencesStore.h"

#include <QSettings>
#include <QTimeZone>

namespace {

using Opener = std::function<std::unique_ptr<QSettings>()>;

// Only a stored string counts; a number under the key reads as absent, not as its text.
std::optional<QString> readText(const Opener& open, const QString& key)
{
    const QVariant value = open()->value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QStringList readTextList(const Opener& open, const QString& key)
{
    const QVariant value = open()->value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // Text-based formats give back a one-element list as a plain text.
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    // A list with any non-text element is rejected as a whole, so one number among paths gives an
    // empty list rather than a partial one.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return {};
            texts << element.toString();
        }
        return texts;
    }
    return {};
}

bool readFlag(const Opener& open, const QString& key)
{
    const QVariant value = open()->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Text-based formats give flags back as "true"/"false"; numbers count when not zero.
    if (value.typeId() == QMetaType::QString) {
        // E.g. " Yes " reads true, "0" and "off" read false, and "2.5" reads true.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return isNumber && number != 0;
    }
    // Integers and other numeric types count when not zero; string lists are excluded before the
    // numeric conversion is tried.
    if (value.canConvert<double>() && value.typeId() != QMetaType::QStringList)
        return value.toDouble() != 0;
    return false;
}

void write(const Opener& open, const QString& key, const QVariant& value)
{
    // The QSettings is destroyed at the end of this statement, and its destructor writes the
    // change out.
    open()->setValue(key, value);
}

} // namespace

AppPreferencesStore AppPreferencesStore::withSettings(std::function<std::unique_ptr<QSettings>()> openSettings)
{
    using K = Keys;
    // Every closure below holds its own copy of this opener, so the store stays usable after the
    // argument is gone.
    const Opener open = std::move(openSettings);
    AppPreferencesStore store;
    store.loadLanguage = [open] {
        const std::optional<QString> text = readText(open, K::language);
        // Exactly "en" is English; anything else, or nothing, is the default Russian.
        return text && *text == QLatin1String("en") ? AppLanguage::en : AppLanguage::ru;
    };
    store.saveLanguage = [open](AppLanguage language) { write(open, K::language, appLanguage::rawValue(language)); };
    store.loadWorkspacePath = [open] { return readText(open, K::workspacePath); };
    store.saveWorkspacePath = [open](const QString& path) { write(open, K::workspacePath, path); };
    store.loadRecentWorkspaces = [open] { return readTextList(open, K::recentWorkspaces); };
    store.saveRecentWorkspaces = [open](const QStringList& paths) { write(open, K::recentWorkspaces, paths); };
    store.loadPermissionMode = [open] { return readText(open, K::permissionMode); };
    store.savePermissionMode = [open](const QString& mode) { write(open, K::permissionMode, mode); };
    store.loadOnboardingCompleted = [open] { return readFlag(open, K::onboardingCompleted); };
    store.saveOnboardingCompleted = [open](bool completed) { write(open, K::onboardingCompleted, completed); };
    store.loadDeveloperMode = [open] { return readFlag(open, K::developerMode); };
    store.saveDeveloperMode = [open](bool enabled) { write(open, K::developerMode, enabled); };
    store.loadRecentLocalDirectories = [open] { return readTextList(open, K::recentLocalDirectories); };
    store.saveRecentLocalDirectories = [open](const QStringList& paths) { write(open, K::recentLocalDirectories, paths); };
    // Milliseconds since 1970 as text, which every settings format gives back unchanged.
    store.loadMagicLinkRequestedAt = [open]() -> std::optional<QDateTime> {
        const std::optional<QString> text = readText(open, K::magicLinkRequestedAt);
        bool isNumber = false;
        // A missing key leaves isNumber false and reads as none, as does text such as "soon" or a
        // decimal like "1.5".
        const qint64 ms = text ? text->toLongLong(&isNumber) : 0;
        if (!isNumber)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    };
    store.saveMagicLinkRequestedAt = [open](std::optional<QDateTime> at) {
        if (at)
            write(open, K::magicLinkRequestedAt, QString::number(at->toMSecsSinceEpoch()));
        else
            open()->remove(K::magicLinkRequestedAt);
    };
    return store;
}

AppPreferencesStore AppPreferencesStore::live()
{
    return withSettings([] { return std::make_unique<QSettings>(); });
}

AppPreferencesStore AppPreferencesStore::iniFile(const QString& path)
{
    // The path is copied into the opener. The INI format stores every value as text, which is why
    // the readers above accept strings for lists and flags.
    return withSettings([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
}
