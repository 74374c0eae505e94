/*
 * Implements the browser's rules as free functions that take plain values and return new ones. The
 * only state is the extension table, built once on first use. FilesSubTab and FilesBreadcrumb call
 * these on every redraw.
 */
#include "FilesListing.h"

#include "Models/PathText.h"

#include <QCollator>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace FilesListing {

QString activeChatDirectory(const AppFeature::State& state)
{
    // Only the active session is checked. If it has no folder or an empty one, the loop stops and
    // the workspace path is used, as it is when no session is active.
    if (const auto id = state.activeSessionID()) {
        for (const auto& entry : state.allSessions()) {
            if (entry.session.id != *id)
                continue;
            if (entry.session.directory && !entry.session.directory->isEmpty())
                return *entry.session.directory;
            break;
        }
    }
    return state.workspacePath;
}

// nodes is taken by value, so the caller's vector keeps its order.
std::vector<OCFileNode> sorted(std::vector<OCFileNode> nodes, const QLocale& locale)
{
    QCollator collator(locale);
    // stable_sort keeps entries whose names collate equal in the order the engine sent them.
    std::stable_sort(nodes.begin(), nodes.end(), [&collator](const OCFileNode& a, const OCFileNode& b) {
        if (a.isDirectory() != b.isDirectory())
            return a.isDirectory();
        return collator.compare(a.name(), b.name()) < 0;
    });
    return nodes;
}

QString iconForFile(const QString& name)
{
    static const std::map<QString, QString> symbols = [] {
        std::map<QString, QString> table;
        // emplace keeps the first symbol if an extension were ever listed twice.
        const auto add = [&table](std::initializer_list<const char*> extensions, const char* symbol) {
            for (const char* extension : extensions)
                table.emplace(QString::fromLatin1(extension), QString::fromLatin1(symbol));
        };
        add({"md", "txt", "rtf"}, "doc.text");
        add({"swift", "ts", "tsx", "js", "jsx", "py", "go", "rs", "rb", "java"}, "chevron.left.forwardslash.chevron.right");
        add({"json", "yaml", "yml", "toml"}, "curlybraces");
        add({"html", "css"}, "globe");
        add({"png", "jpg", "jpeg", "gif", "webp", "svg"}, "photo");
        add({"mp4", "mov", "avi"}, "film");
        add({"mp3", "wav", "m4a"}, "music.note");
        add({"pdf"}, "doc.richtext");
        add({"zip", "tar", "gz"}, "archivebox");
        return table;
    }();
    const QString last = pathText::lastComponent(name);
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // Examples: ".gitignore" has its dot at 0 and gets "doc". "Main.SWIFT" gives "swift".
    // "backup.tar.gz" gives "gz".
    const QString extension = dot > 0 ? last.mid(dot + 1).toLower() : QString();
    const auto found = symbols.find(extension);
    return found == symbols.end() ? QStringLiteral("doc") : found->second;
}

QList<Crumb> pathSegments(const QString& currentPath)
{
    QList<Crumb> crumbs;
    if (currentPath == QLatin1StringView("."))
        return crumbs;
    QStringList pieces;
    // SkipEmptyParts turns "src//app/" into src and app. Each crumb's path joins the pieces so
    // far, so doubled and trailing slashes vanish.
    for (const QString& piece : currentPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        pieces << piece;
        crumbs.append({pieces.join(QLatin1Char('/')), piece});
    }
    return crumbs;
}

bool isCurrentCrumb(const Crumb& crumb, const QString& currentPath)
{
    QString listed = currentPath;
    // Every trailing slash is chopped, so "src//" becomes "src".
    while (listed.endsWith(QLatin1Char('/')))
        listed.chop(1);
    return crumb.path == listed;
}

QString formattedSize(qint64 bytes, AppLanguage language)
{
    const bool ru = language == AppLanguage::ru;
    // The locale sets the digit grouping and decimal point, for example "1,234" against "1 234".
    const QLocale locale(ru ? QLocale::Russian : QLocale::English, ru ? QLocale::Russia : QLocale::UnitedStates);
    if (bytes == 0)
        return ru ? QString::fromUtf8("0 КБ") : QStringLiteral("Zero KB");
    // Counts below 1000 bytes stay in bytes. English uses the singular only for a count of 1 or
    // -1.
    if (std::llabs(bytes) < 1000) {
        if (ru)
            return locale.toString(bytes) + QString::fromUtf8(" байт");
        return locale.toString(bytes) + (std::llabs(bytes) == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    static const char* const english[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const char* const russian[] = {"КБ", "МБ", "ГБ", "ТБ", "ПБ", "ЭБ"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    // Units are decimal, 1000 per step, and the cap at unit 5 stops the loop at EB.
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Rounding may carry into the next unit ("1,000 KB" reads "1 MB").
    while (unit < 5 && std::fabs(std::round(value * std::pow(10, decimals[unit])) / std::pow(10, decimals[unit])) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    QString number = locale.toString(value, 'f', decimals[unit]);
    // Zeros are trimmed only after a decimal point: "2.50" becomes "2.5" and "1.0" becomes "1",
    // while "10 KB" keeps its zero.
    if (decimals[unit] > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QString::fromUtf8(ru ? russian[unit] : english[unit]);
}

std::optional<QString> localPath(const QString& directory, const QString& entryPath)
{
    if (directory.isEmpty() || directory.startsWith(QLatin1StringView("/workspace"))
        || directory.startsWith(QLatin1StringView("cloud://")))
        return std::nullopt;
    QString relative = entryPath;
    if (relative.startsWith(QLatin1StringView("./")))
        relative.remove(0, 2);
    // cleanPath resolves "..", so an entry such as "../x" lands outside base and fails the prefix
    // test below.
    const QString base = QDir::cleanPath(directory);
    if (!QDir::isAbsolutePath(base) || relative.isEmpty())
        return std::nullopt;
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + relative);
    // The slash stops "/p/app" from accepting "/p/app2/x". A base of "/" already ends in one.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The size test rejects an entry that resolves to the folder itself. Under "/", the entry "."
    // cleans to "/", which passes the prefix test.
    if (!full.startsWith(prefix) || full.size() == prefix.size())
        return std::nullopt;
    return full;
}

} // namespace FilesListing
