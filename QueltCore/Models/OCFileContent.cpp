#include "OCFileContent.h"

std::optional<QByteArray> OCFileContent::decodedBytes() const
{
    if (!isBinary() || encoding != QLatin1StringView("base64"))
        return std::nullopt;
    const QByteArray encoded = content.toUtf8();
    // Strict: padded standard alphabet only; white space, line breaks included, is not base64.
    if (encoded.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}
