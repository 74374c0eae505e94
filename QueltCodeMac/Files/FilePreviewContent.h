#pragma once

#include "Models/OCFileContent.h"

#include <QImage>
#include <QString>

#include <optional>

// How the preview shows a file's content: text as text, a Base64 picture as a picture, and
// anything else as the binary notice. Pure.
namespace FilePreviewContent {

enum class Kind { text, image, notice };

// Text of type "text" (whatever its MIME type); a picture only for an "image/" MIME type, type
// "binary", encoding "base64", strict Base64 (a line break fails it) and bytes that read as an image.
Kind kindOf(const OCFileContent& content);
// The picture of image content; none otherwise.
std::optional<QImage> image(const OCFileContent& content);

// About 2 MB of text at most: more freezes the window while it is laid out.
inline constexpr qsizetype maxTextCharacters = 2'000'000;

struct ShownText {
    QString text;
    bool capped = false;
};
// The whole text, or its first `limit` characters (never half a surrogate pair), marked capped.
ShownText shownText(const QString& text, qsizetype limit = maxTextCharacters);

} // namespace FilePreviewContent
