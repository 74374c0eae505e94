#include "SessionsCacheStore.h"

#include "AppSupportDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype maxSlugLength = 120;

// Keys that differ only in Unicode normal form (a macOS file name against a typed one) are one key.
QString canonical(const QString& key)
{
    return key.normalized(QString::NormalizationForm_C);
}

bool sameKey(const QString& a, const QString& b)
{
    return a == b || canonical(a) == canonical(b);
}

QJsonValue readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return QJsonValue(QJsonValue::Undefined);
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

struct ListFile {
    QString key;
    std::vector<OCSession> sessions;
};

// The key and sessions of one list file; nothing when the file is missing or damaged.
std::optional<ListFile> readListFile(const QString& path)
{
    const QJsonValue value = readJson(path);
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (!object.value(QStringLiteral("key")).isString())
        return std::nullopt;
    try {
        return ListFile{object.value(QStringLiteral("key")).toString(),
                        json::decodeValue<std::vector<OCSession>>(object.value(QStringLiteral("sessions")))};
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// The list saved under `key`, when its file holds that very key (not another one sharing a name).
std::optional<std::vector<OCSession>> readList(const QString& key, const QString& directory)
{
    std::optional<ListFile> file = readListFile(SessionsCacheStore::cacheURL(key, directory));
    if (!file || !sameKey(file->key, key))
        return std::nullopt;
    return std::move(file->sessions);
}

std::optional<QStringList> readIndex(const QString& directory)
{
    const QJsonValue value = readJson(SessionsCacheStore::keyIndexURL(directory));
    if (!value.isArray())
        return std::nullopt;
    QStringList keys;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        keys << entry.toString();
    }
    return keys;
}

// The keys of the list files in `directory` that `listed` does not name, oldest file first. The
// files are the truth and the index only a help: a save killed between its two writes, or two
// writers each adding their own key to the index they read, leave list files the index misses.
// Only the files the index does not name are read.
QStringList unlistedKeys(const QString& directory, const QStringList& listed)
{
    QSet<QString> named;
    for (const QString& key : listed)
        named.insert(QFileInfo(SessionsCacheStore::cacheURL(key, directory)).fileName());
    const QFileInfoList files =
        QDir(directory).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
    QStringList keys;
    for (const QFileInfo& info : files) {
        if (info.fileName() == QLatin1String("index.json") || named.contains(info.fileName()))
            continue;
        const std::optional<ListFile> file = readListFile(info.filePath());
        // A file under another key's name (copied or renamed by hand) is not that key's list; one
        // under its own name is the only file of its key, so no key is taken twice.
        if (file && QFileInfo(SessionsCacheStore::cacheURL(file->key, directory)).fileName() == info.fileName())
            keys << file->key;
    }
    return keys;
}

} // namespace

QString SessionsCacheStore::sessionsDirectory()
{
    return AppSupportDirectory::app() + QStringLiteral("/sessions");
}

QString SessionsCacheStore::workspaceSlug(const QString& key)
{
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789._-");
    const QString lowered = key.toLower().replace(QLatin1Char('/'), QLatin1Char('_'));
    QString slug;
    // Whole characters as the user sees them: "é" typed as e + U+0301 is dropped whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lowered);
    qsizetype start = 0;
    while (graphemes.toNextBoundary() != -1) {
        const qsizetype end = graphemes.position();
        if (end - start == 1 && allowed.contains(lowered.at(start)))
            slug += lowered.at(start);
        start = end;
    }
    if (slug.isEmpty())
        return QStringLiteral("default");
    return slug.left(maxSlugLength);
}

QString SessionsCacheStore::cacheURL(const QString& key, const QString& directory)
{
    const QByteArray digest = QCryptographicHash::hash(canonical(key).toUtf8(), QCryptographicHash::Sha256);
    const QString hash = QString::fromLatin1(digest.toHex().left(16));
    return QDir(directory).filePath(workspaceSlug(key) + QLatin1Char('-') + hash + QStringLiteral(".json"));
}

QString SessionsCacheStore::keyIndexURL(const QString& directory)
{
    return QDir(directory).filePath(QStringLiteral("index.json"));
}

QStringList SessionsCacheStore::loadKeyIndex(const QString& directory)
{
    QStringList keys = readIndex(directory).value_or(QStringList{});
    keys += unlistedKeys(directory, keys);
    return keys;
}

void SessionsCacheStore::appendKeyIndexEntry(const QString& key, const QString& directory)
{
    const std::optional<QStringList> stored = readIndex(directory);
    QStringList keys = stored.value_or(QStringList{});
    const QStringList unlisted = unlistedKeys(directory, keys);
    keys += unlisted;
    const bool listed = std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return sameKey(k, key); });
    // An index that missed list files is written whole again even when it already names the key.
    if (listed && stored && unlisted.isEmpty())
        return;
    if (!listed)
        keys << key;
    QDir().mkpath(directory);
    writeAtomically(keyIndexURL(directory), QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
}

SessionsCacheStore SessionsCacheStore::inDirectory(const QString& directory)
{
    return SessionsCacheStore{
        [directory](const QString& key) { return readList(key, directory).value_or(std::vector<OCSession>{}); },
        [directory](const QString& key, const std::vector<OCSession>& sessions) {
            QDir().mkpath(directory);
            const QJsonObject file{{QStringLiteral("key"), key}, {QStringLiteral("sessions"), json::toJson(sessions)}};
            writeAtomically(cacheURL(key, directory), QJsonDocument(file).toJson(QJsonDocument::Compact));
            // Listed even when the write failed, so a later successful save is found.
            appendKeyIndexEntry(key, directory);
        },
        [directory] {
            std::map<QString, std::vector<OCSession>> lists;
            for (const QString& key : loadKeyIndex(directory)) {
                std::optional<std::vector<OCSession>> sessions = readList(key, directory);
                if (sessions && !sessions->empty())
                    lists[key] = std::move(*sessions);
            }
            return lists;
        },
    };
}

SessionsCacheStore SessionsCacheStore::live()
{
    // The folder is looked up on every call, as the platform may move it (and tests point it elsewhere).
    return SessionsCacheStore{
        [](const QString& key) { return inDirectory(sessionsDirectory()).load(key); },
        [](const QString& key, const std::vector<OCSession>& sessions) { inDirectory(sessionsDirectory()).save(key, sessions); },
        [] { return inDirectory(sessionsDirectory()).loadAll(); },
    };
}

SessionsCacheStore SessionsCacheStore::testValue()
{
    return SessionsCacheStore{
        [](const QString&) { return std::vector<OCSession>{}; },
        [](const QString&, const std::vector<OCSession>&) {},
        [] { return std::map<QString, std::vector<OCSession>>{}; },
    };
}
