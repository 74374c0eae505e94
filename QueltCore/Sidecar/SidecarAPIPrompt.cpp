#include "SidecarAPI.h"

#include "Models/Json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace SidecarAPI {

QByteArray promptRequestBody(const QString& text, const std::vector<AttachedFile>& files,
                             const OpenCodePromptModel& model)
{
    QJsonArray parts;
    QStringList paths;
    for (const AttachedFile& file : files) {
        if (!file.isNativelySupported()) {
            // Office documents, and every other kind the engine cannot take inline (text, Markdown,
            // CSV, JSON, ...), go by path so the engine opens them itself instead of losing them.
            paths.append(file.url.toLocalFile());
            continue;
        }
        QFile content(file.url.toLocalFile());
        if (!content.open(QIODevice::ReadOnly))
            continue; // gone since it was attached: left out, as an unreadable image always was
        const QByteArray bytes = content.readAll();
        if (content.error() != QFileDevice::NoError)
            continue;
        parts.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("file")},
            {QStringLiteral("mime"), file.mime},
            {QStringLiteral("url"), QStringLiteral("data:") + file.mime + QStringLiteral(";base64,")
                                        + QString::fromLatin1(bytes.toBase64())},
            {QStringLiteral("filename"), file.name},
        });
    }

    QString promptText = text;
    if (!paths.isEmpty())
        promptText += QStringLiteral("\n\nAttached files (use python3 with openpyxl/python-docx to read):\n")
                      + paths.join(QLatin1Char('\n'));
    if (!promptText.isEmpty())
        parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), promptText}});

    return json::serialize(QJsonObject{
        {QStringLiteral("agent"), QStringLiteral("build")},
        {QStringLiteral("model"), model.jsonObject()},
        {QStringLiteral("parts"), parts},
    });
}

} // namespace SidecarAPI
