#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Where pasted and dropped data without a file of its own (an image, a PDF) becomes a file, so
// that every attachment reaches the state as a file URL.
//
// The folder belongs to this user alone: "quelt-attachments" under $XDG_RUNTIME_DIR when the
// session has one, else under the user's cache folder, created with mode 0700. A fixed name in the
// shared /tmp is never used: another user could create it first and read or replace what we write.
// A folder that is a link, belongs to someone else or cannot be made private is refused, and
// nothing is written.
//
// Names keep the form <prefix>-<milliseconds>.<extension>; a second blob in the same millisecond
// gets "-2", "-3"... before the extension instead of replacing the first. Each file is written
// whole or not at all (QSaveFile). Files older than a day are removed when the store opens, so
// pasted screenshots do not pile up.
//
// write() may be called from any thread at once (it is meant for worker threads: a large image must
// not stall the main thread); the rest from one thread.
class PastedDataStore {
public:
    // Uses `folder` as it is (tests pass a temporary one).
    explicit PastedDataStore(QString folder);
    ~PastedDataStore();
    PastedDataStore(const PastedDataStore&) = delete;
    PastedDataStore& operator=(const PastedDataStore&) = delete;

    // The per-user folder described above; empty when the user has no cache folder.
    static QString defaultFolder();
    // A store on defaultFolder(), opened.
    static std::shared_ptr<PastedDataStore> live();

    // Makes the folder private and removes its files last modified before `now` minus a day.
    // False when the folder cannot be used (then every write fails).
    bool open(const QDateTime& now = QDateTime::currentDateTimeUtc());

    QString folder() const { return m_folder; }

    // Writes `data` to a new file; its URL, or none when the folder is unusable or the write failed.
    std::optional<QUrl> write(const QByteArray& data, const QString& extension, const QString& prefix);

    // The extension for dropped data of a MIME type: "png", "tiff", "pdf"; "png" for other images
    // (which are re-encoded as PNG before they are written); "bin" for anything else.
    static QString extensionForType(const QString& mimeType);

private:
    struct Reservations;
    QString m_folder;
    bool m_usable = false;
    std::unique_ptr<Reservations> m_reservations;
};
