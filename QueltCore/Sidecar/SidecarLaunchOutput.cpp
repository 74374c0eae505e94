/*
 * Turns the engine's raw output into lines and watches them for its listening address. append cuts
 * each stream's bytes at line-break bytes and keeps a per-stream partial line. ingestLine decodes
 * a whole line as UTF-8 and splits it at the other Unicode separators. ingestPiece records the
 * last line and, until an address is found, scans for an http address on the expected host, then
 * fires the one-shot callback.
 */
#include "SidecarLaunchOutput.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>

#include <utility>

namespace {

bool isLineBreakByte(char c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

QString withoutBrackets(const QString& host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

// Letter case aside, the same host; IPv6 addresses by value, so "::1" is also "[0:0::1]".
bool sameHost(const QString& found, const QString& expected)
{
    // When either side contains a colon, both are compared as IPv6 addresses. Found "[0:0::1]" and
    // expected "::1" parse to the same address and match, while a name compared with an IPv6
    // address never matches.
    const QString host = withoutBrackets(found);
    const QString wanted = withoutBrackets(expected);
    if (host.contains(QLatin1Char(':')) || wanted.contains(QLatin1Char(':'))) {
        const QHostAddress address(host);
        return address.protocol() == QAbstractSocket::IPv6Protocol && address == QHostAddress(wanted);
    }
    return host.compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

QUrl SidecarLaunchOutput::addressURL(const QString& host, qint64 port)
{
    const QString bare = withoutBrackets(host);
    const QString authority = bare.contains(QLatin1Char(':')) ? QLatin1Char('[') + bare + QLatin1Char(']') : bare;
    return QUrl(QStringLiteral("http://") + authority + QLatin1Char(':') + QString::number(port), QUrl::StrictMode);
}

SidecarLaunchOutput::SidecarLaunchOutput(QString expectedHost) : m_expectedHost(std::move(expectedHost)) {}

void SidecarLaunchOutput::append(Stream stream, const QByteArray& bytes)
{
    // Index 0 holds stdout's unfinished line and index 1 stderr's. A "\r\n" pair yields an empty
    // line between the two bytes, which ingestLine ignores.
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
    // For example, 150 KiB with no break gives two 64 KiB pieces handled as lines, and the
    // remaining 22 KiB is kept.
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
    // A fresh decoder is used for each line, so no state carries over. A line that is not valid
    // UTF-8 is dropped whole and never becomes the last line.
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
    // The last line keeps updating after the address has been found; only the scan stops.
    m_lastLine = line;
    if (m_detectedURL)
        return;
    // A name or IPv4 address; an IPv6 address in brackets; or a bare one, whose last ":<digits>"
    // is the port.
    static const QRegularExpression address(
        QStringLiteral("http://(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.\\-]+|[0-9A-Fa-f.]*:[0-9A-Fa-f:.]*):([0-9]+)"));
    auto matches = address.globalMatch(line);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString host = match.captured(1);
        if (!sameHost(host, m_expectedHost))
            continue;
        bool ok = false;
        const qint64 port = match.captured(2).toLongLong(&ok, 10);
        if (!ok)
            continue;
        const QUrl url = addressURL(host, port);
        if (!url.isValid() || url.port() < 0)
            continue;
        m_detectedURL = url;
        // Taken out first: the callback may replace or clear it while it runs.
        if (auto callback = std::exchange(m_onDetected, {}))
            callback();
        return;
    }
}
