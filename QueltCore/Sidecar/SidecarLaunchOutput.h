#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What one start attempt learns from the engine's standard output and standard error: the first
// listening address on the configured host, and the last non-empty line (for error texts).
//
// Output arrives in arbitrary pieces. Each stream keeps its unfinished line until the rest arrives,
// UTF-8 is decoded only on whole lines, and lines are handled in the order they were read, so a
// listening line split across two reads is still found. Main-thread only.
class SidecarLaunchOutput {
public:
    enum class Stream { standardOutput, standardError };

    static constexpr const char* initialLastLine = "Awaiting sidecar output.";
    // A line longer than this is handled in pieces rather than buffered without end.
    static constexpr qsizetype maxLineBytes = 64 * 1024;

    // Only an address whose host is `expectedHost` is accepted: the engine's Basic credentials go
    // to that address, so a line naming any other host must not redirect them. An IPv6 host is
    // read bracketed ("http://[::1]:4096") or bare, as the engine prints it ("http://::1:4096").
    explicit SidecarLaunchOutput(QString expectedHost);

    // "http://<host>:<port>", the host bracketed when it is an IPv6 address.
    static QUrl addressURL(const QString& host, qint64 port);

    void append(Stream stream, const QByteArray& bytes);
    // End of a stream: its unfinished line counts as a whole one.
    void finish(Stream stream);

    const std::optional<QUrl>& detectedURL() const { return m_detectedURL; }
    const QString& lastLine() const { return m_lastLine; }
    void setLastLine(QString line) { m_lastLine = std::move(line); }

    // Called (and forgotten) when the listening address is found.
    void setOnDetected(std::function<void()> callback) { m_onDetected = std::move(callback); }

private:
    void ingestLine(const QByteArray& bytes);
    void ingestPiece(const QString& piece);

    QString m_expectedHost;
    QByteArray m_partial[2];
    std::optional<QUrl> m_detectedURL;
    QString m_lastLine = QString::fromLatin1(initialLastLine);
    std::function<void()> m_onDetected;
};
