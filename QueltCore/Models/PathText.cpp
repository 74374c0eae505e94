/*
 * Splits engine paths into their last component and their parent, stripping trailing slashes first
 * and treating a path made only of slashes as the root.
 */
#include "PathText.h"

namespace {

// Drops trailing slashes; a path made only of slashes becomes "/".
QString withoutTrailingSlashes(const QString& path)
{
    qsizetype end = path.size();
    // Example: "src//" stops with end at 3, giving "src".
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    if (end == 0 && !path.isEmpty())
        return QStringLiteral("/");
    return path.left(end);
}

} // namespace

namespace pathText {

QString lastComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1StringView("/"))
        return trimmed;
    // With no slash the index is -1, so mid(0) returns the whole text.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutLastComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1StringView("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    // Stripping again turns "a//b" into "a" rather than "a/".
    return withoutTrailingSlashes(trimmed.left(slash));
}

} // namespace pathText
