/*
 * Reads two environment variables once each, into function-local statics. `autoExitDelay` parses
 * the seconds in the C locale, and `nanoseconds` turns them into a wait the caller can schedule.
 * `record` formats one JSON line per phase and appends it to the status file, creating the file
 * when it is missing.
 */
#include "DevLoopReporter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtDebug>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace DevLoopReporter {

namespace {

std::optional<QString> variable(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

std::optional<QString> file()
{
    // Read on first call only; later changes to the variable are not seen.
    static const std::optional<QString> value = variable("QUELT_DESKTOP_STATUS_FILE");
    return value;
}

std::optional<double> autoExitDelay()
{
    static const std::optional<double> value = [] {
        const auto text = variable("QUELT_DESKTOP_AUTO_EXIT_SECONDS");
        return text ? parseAutoExitSeconds(*text) : std::nullopt;
    }();
    return value;
}

std::optional<double> parseAutoExitSeconds(const QString& text)
{
    // Rejected here because strtod would otherwise skip leading whitespace.
    if (text.isEmpty() || isBlank(text.front()))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Created once, so "2.5" parses with a dot whatever the user's locale is.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    // The whole text must be consumed: "2.5" and "1e3" pass, "2.5s" fails.
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // An embedded NUL stops the reading early, so it fails this check too.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<quint64> nanoseconds(double seconds)
{
    const double product = seconds * 1e9;
    // The upper bound is 2^64. Example: 1.5 s gives 1.5e9 ns; -0.5 s gives -5e8, which is
    // rejected; -1e-10 s gives -0.1 ns, which becomes 0.
    if (!std::isfinite(product) || product <= -1.0 || product >= 18446744073709551616.0)
        return std::nullopt;
    return product <= 0 ? 0 : static_cast<quint64>(product);
}

QByteArray line(const QString& phase, const std::optional<QString>& detail)
{
    QJsonObject object{{QStringLiteral("phase"), phase}};
    // An empty detail is left out rather than written as "".
    if (detail && !detail->isEmpty())
        object.insert(QStringLiteral("detail"), *detail);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void append(const QString& path, const QString& phase, const std::optional<QString>& detail)
{
    const QByteArray text = line(phase, detail);
    // An existing file is appended to in place, so lines from earlier in the run are kept.
    if (QFileInfo::exists(path)) {
        QFile existing(path);
        if (!existing.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // Replacing it would lose the lines of the run that watches it.
            qWarning().noquote() << "[QueltCode] Status file" << path
                                 << "cannot be opened for appending; left as it is:" << existing.errorString();
            return;
        }
        existing.write(text);
        return;
    }
    // `QSaveFile` writes to a temporary and renames on commit, so a half-written new file never
    // appears.
    QSaveFile created(path);
    if (created.open(QIODevice::WriteOnly)) {
        created.write(text);
        created.commit();
    }
}

void record(const QString& phase, const std::optional<QString>& detail)
{
    // Without the variable nothing is written.
    if (const auto path = file())
        append(*path, phase, detail);
}

} // namespace DevLoopReporter
