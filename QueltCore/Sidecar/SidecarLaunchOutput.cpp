#include "SidecarLaunchOutput.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <utility>

namespace {

bool isLineBreakByte(char c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

SidecarLaunchOutput::SidecarLaunchOutput(QString expectedHost) : m_expectedHost(std::move(expectedHost)) {}

void SidecarLaunchOutput::append(Stream stream, const QByteArray& bytes)
{
    QByteArray& partial = m_partial[stream == Stream::standardOutput ? 0 : 1];
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!isLineBreakByte(bytes.at(i)))
            continue;
        partial += bytes.mid(start, i - start);
        ingestLine(partial);
        partial.clear();
        start = i + 1;
    }
    partial += bytes.mid(start);
    while (partial.size() > maxLineBytes) {
        ingestLine(partial.left(maxLineBytes));
        partial.remove(0, maxLineBytes);
    }
}

void SidecarLaunchOutput::finish(Stream stream)
{
    QByteArray& partial = m_partial[stream == Stream::standardOutput ? 0 : 1];
    if (!partial.isEmpty())
        ingestLine(partial);
    partial.clear();
}

void SidecarLaunchOutput::ingestLine(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return; // not text: nothing to learn from it
    // The remaining Unicode line separators split a decoded line further.
    static const QRegularExpression separators(QStringLiteral("[\\x{0085}\\x{2028}\\x{2029}]"));
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts))
        ingestPiece(piece);
}

void SidecarLaunchOutput::ingestPiece(const QString& piece)
{
    const QString line = piece.trimmed();
    if (line.isEmpty())
        return;
    m_lastLine = line;
    if (m_detectedURL)
        return;
    static const QRegularExpression address(QStringLiteral("http://([A-Za-z0-9.\\-]+):([0-9]+)"));
    auto matches = address.globalMatch(line);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString host = match.captured(1);
        if (host.compare(m_expectedHost, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 port = match.captured(2).toLongLong(&ok, 10);
        if (!ok)
            continue;
        const QUrl url(QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port), QUrl::StrictMode);
        if (!url.isValid() || url.port() < 0)
            continue;
        m_detectedURL = url;
        // Taken out first: the callback may replace or clear it while it runs.
        if (auto callback = std::exchange(m_onDetected, {}))
            callback();
        return;
    }
}
