/*
 * Turns byte blobs into files in a per-user folder and returns their file URLs. open() must run
 * before any write: it creates the folder, checks with lstat that it is a real directory owned by
 * the effective user, forces mode 0700 and prunes day-old files, and only then sets m_usable,
 * which write() tests first. write() picks a free name under a mutex-guarded reservation set,
 * writes through QSaveFile outside the lock, then drops the reservation.
 */
#include "PastedDataStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

// Shared by concurrent write() calls: a name enters this set before its file exists, so two
// threads in the same millisecond cannot both pick it.
struct PastedDataStore::Reservations {
    std::mutex mutex;
    QSet<QString> names; // chosen but not yet on disk
};

PastedDataStore::PastedDataStore(QString folder)
    : m_folder(std::move(folder))
    , m_reservations(std::make_unique<Reservations>())
{
}

PastedDataStore::~PastedDataStore() = default;

QString PastedDataStore::defaultFolder()
{
    // Qt's runtime location falls back to a name under /tmp when the session has none; only a
    // runtime folder the session itself provides is private for sure.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR counts as absent; with none, the folder becomes the cache
    // location plus "/QueltCode/quelt-attachments".
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            return {};
        base = cache + QStringLiteral("/QueltCode");
    }
    return base + QStringLiteral("/quelt-attachments");
}

std::shared_ptr<PastedDataStore> PastedDataStore::live()
{
    auto store = std::make_shared<PastedDataStore>(defaultFolder());
    store->open();
    return store;
}

bool PastedDataStore::open(const QDateTime& now)
{
    // Cleared first so a failed re-open leaves every later write refused.
    m_usable = false;
    if (m_folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(m_folder);
    QDir().mkpath(QFileInfo(m_folder).path());
    // EEXIST is accepted because an existing path is checked next instead of being trusted.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a link at the path fails S_ISDIR and is refused.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // A folder with, say, mode 0755 is tightened to 0700; if chmod fails the store stays unusable.
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;

    const QDateTime cutoff = now.addDays(-1);
    QDirIterator files(m_folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        // Links are left in place; other files modified before the cutoff are deleted.
        if (!file.isSymLink() && file.lastModified() < cutoff)
            QFile::remove(file.filePath());
    }
    m_usable = true;
    return true;
}

std::optional<QUrl> PastedDataStore::write(const QByteArray& data, const QString& extension, const QString& prefix)
{
    if (!m_usable)
        return std::nullopt;
    const QString stem = prefix + QLatin1Char('-') + QString::number(QDateTime::currentMSecsSinceEpoch());
    QString name;
    {
        std::lock_guard lock(m_reservations->mutex);
        // Example with stem "paste-1000": n=1 tries "paste-1000.png", n=2 "paste-1000-2.png",
        // until a name is neither reserved nor on disk.
        for (int n = 1;; ++n) {
            name = stem + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) + QLatin1Char('.') + extension;
            if (!m_reservations->names.contains(name) && !QFileInfo::exists(m_folder + QLatin1Char('/') + name))
                break;
        }
        m_reservations->names.insert(name);
    }
    const QString path = m_folder + QLatin1Char('/') + name;
    QSaveFile file(path);
    // A short write skips commit, so QSaveFile discards its temporary file and nothing appears
    // under the name.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    {
        std::lock_guard lock(m_reservations->mutex);
        // Released whether or not the write succeeded; after success the file on disk itself keeps
        // the name taken.
        m_reservations->names.remove(name);
    }
    if (!written)
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

QString PastedDataStore::extensionForType(const QString& mimeType)
{
    if (mimeType == u"image/png")
        return QStringLiteral("png");
    if (mimeType == u"image/tiff")
        return QStringLiteral("tiff");
    if (mimeType == u"application/pdf")
        return QStringLiteral("pdf");
    // Checked after the exact types, so any other image type maps to "png".
    if (mimeType.startsWith(u"image/"))
        return QStringLiteral("png");
    return QStringLiteral("bin");
}
