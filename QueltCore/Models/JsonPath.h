#pragma once

#include "Async/DescribedError.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <exception>
#include <vector>

namespace json {

// Where a decoder stands inside a document, as "$[1].parts[0].state.input".
// Segments are pushed and popped while decoding; the text is built only when a failure is reported.
class Path {
public:
    void pushKey(QLatin1StringView key) { m_segments.push_back({key, {}, -1}); }
    void pushKey(const QString& key) { m_segments.push_back({{}, key, -1}); }
    void pushIndex(qsizetype index) { m_segments.push_back({{}, {}, index}); }
    void pop() { m_segments.pop_back(); }
    QString toString() const;

private:
    struct Segment {
        QLatin1StringView key;
        QString ownedKey;
        qsizetype index;
    };
    std::vector<Segment> m_segments;
};

// Pushes one segment for the lifetime of a scope.
class PathScope {
public:
    PathScope(Path& path, QLatin1StringView key) : m_path(path) { path.pushKey(key); }
    PathScope(Path& path, const QString& key) : m_path(path) { path.pushKey(key); }
    PathScope(Path& path, qsizetype index) : m_path(path) { path.pushIndex(index); }
    ~PathScope() { m_path.pop(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    Path& m_path;
};

// The one failure of a decode. It names where and what was expected, never the value found:
// bodies carry keys and tokens, and error texts end up in logs and banners.
class DecodingError : public DescribedError {
public:
    DecodingError(QString path, QString reason);
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // "<reason> at <path>", e.g. "expected a string at $.parts[0].text".
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_path;
    QString m_reason;
    QByteArray m_what;
};

[[noreturn]] void fail(const Path& path, const QString& reason);

// The one failure of an encode: a value that JSON text cannot carry faithfully (a number that is
// not finite would become null, an unset date the empty text). Nothing is written then. Like
// DecodingError it names where, never the value.
class EncodingError : public std::exception {
public:
    EncodingError(QString path, QString reason);
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // "<reason> at <path>", e.g. "a number that is not finite cannot be written at $.time.start".
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    // The same failure seen from the enclosing value: `segment` is ".key" or "[index]".
    EncodingError within(const QString& segment) const;

private:
    QString m_path;
    QString m_reason;
    QByteArray m_what;
};

} // namespace json
