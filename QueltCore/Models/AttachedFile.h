#pragma once

#include <QString>
#include <QUrl>

// A local file attached to the prompt being written, with its MIME type and size worked out when
// it is attached.
struct AttachedFile {
    QString id;   // given by whoever attaches (a new UUID in upper case), so two attachments of one file differ
    QUrl url;     // a file URL
    QString name; // the last path component of the URL
    QString mime;
    qint64 size = 0; // 0 when the file system gives no size

    AttachedFile() = default;
    // Never fails: a missing or unreadable file gets size 0.
    AttachedFile(const QUrl& fileUrl, QString attachmentID);

    bool isImage() const { return mime.startsWith(QLatin1StringView("image/")); }
    bool isPDF() const { return mime == QLatin1StringView("application/pdf"); }
    // Images and PDFs go to the engine as file parts.
    bool isNativelySupported() const { return isImage() || isPDF(); }
    // By extension, not MIME type: "xls", "doc" and "ppt" are office documents of type
    // "application/octet-stream".
    bool isOfficeDoc() const;
    // The name of a symbol image: "photo", "doc.richtext", "doc.badge.gearshape" or "doc".
    QString icon() const;
    // The size in decimal units, e.g. "1.5 MB".
    QString sizeFormatted() const;

    // From a lower-cased file-name extension; anything unknown is "application/octet-stream".
    static QString mimeType(const QString& extension);
    // The lower-cased extension after the last "." of a name; a leading dot starts no extension.
    static QString extension(const QString& name);

    bool operator==(const AttachedFile&) const = default;
};
