/*
 * Builds an attachment from a file URL. The name is the last component of the decoded path, and
 * the MIME type comes from a fixed extension table. The size is read from the file system only
 * when the file exists. icon() and isOfficeDoc() then classify the file from these fields.
 */
#include "AttachedFile.h"

#include "PathText.h"

#include <QFileInfo>
#include <QLocale>
#include <utility>

// mime is computed from name, which is declared before it in the struct and so is already set when
// this initializer runs.
AttachedFile::AttachedFile(const QUrl& fileUrl, QString attachmentID)
    : id(std::move(attachmentID))
    , url(fileUrl)
    , name(pathText::lastComponent(fileUrl.path(QUrl::FullyDecoded)))
    , mime(mimeType(extension(name)))
{
    const QFileInfo info(fileUrl.toLocalFile());
    if (info.exists())
        size = info.size();
}

QString AttachedFile::extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot and 0 means a leading one, so ".env" and "README" give an empty extension,
    // while "Report.PDF" gives "pdf".
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1).toLower();
}

QString AttachedFile::mimeType(const QString& extension)
{
    static const std::pair<const char*, const char*> table[] = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"pdf", "application/pdf"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"csv", "text/csv"},
        {"json", "application/json"},
        {"txt", "text/plain"},
        {"md", "text/markdown"},
    };
    // The match is exact and case-sensitive, so callers pass the lower-cased result of
    // extension().
    for (const auto& [ext, type] : table)
        if (extension == QLatin1StringView(ext))
            return QString::fromLatin1(type);
    return QStringLiteral("application/octet-stream");
}

bool AttachedFile::isOfficeDoc() const
{
    static const char* const office[] = {"xlsx", "xls", "docx", "doc", "pptx", "ppt"};
    const QString ext = extension(name);
    for (const char* candidate : office)
        if (ext == QLatin1StringView(candidate))
            return true;
    return false;
}

QString AttachedFile::icon() const
{
    if (isImage())
        return QStringLiteral("photo");
    if (isPDF())
        return QStringLiteral("doc.richtext");
    // Reached only for files that are neither images nor PDFs.
    if (isOfficeDoc())
        return QStringLiteral("doc.badge.gearshape");
    return QStringLiteral("doc");
}

QString AttachedFile::sizeFormatted() const
{
    // Uses one decimal and powers of 1000, so 1500000 bytes reads as "1.5 MB".
    return QLocale::system().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
}
