/*
 * Sorts file content into text, picture or binary notice, and cuts long text down for display,
 * using pure functions with no state.
 */
#include "FilePreviewContent.h"

namespace FilePreviewContent {

Kind kindOf(const OCFileContent& content)
{
    // Text is checked first, so text content shows as text even when its MIME type starts with
    // "image/".
    if (content.isText())
        return Kind::text;
    // Telling an image from the notice needs a full decode here; a caller that then needs the
    // picture decodes it a second time.
    return image(content) ? Kind::image : Kind::notice;
}

std::optional<QImage> image(const OCFileContent& content)
{
    if (!content.mimeType || !content.mimeType->startsWith(QLatin1StringView("image/")))
        return std::nullopt;
    const auto bytes = content.decodedBytes();
    if (!bytes)
        return std::nullopt;
    QImage picture = QImage::fromData(*bytes);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

ShownText shownText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return {text, false};
    qsizetype end = limit;
    // A cut that would keep a lone high surrogate drops it too. With limit 5 and a surrogate pair
    // at indices 4 and 5, four characters come back, still marked capped.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return {text.left(end), true};
}

} // namespace FilePreviewContent
