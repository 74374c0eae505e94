/*
 * Turns project-folder text into one canonical absolute path and regroups sessions by it.
 * canonicalLocalProjectPath trims the text, refuses cloud and mount paths, and expands a leading
 * tilde. It then refuses relative results, standardizes the components and refuses the protected
 * roots. sessionFolder, canonicalLocalProjectPaths and canonicalSessionsCache all go through it,
 * so their keys compare by plain text. sameFolder adds a disk check for texts that differ.
 */
#include "ProjectPath.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString homeFolder()
{
    return QDir::homePath();
}

QString joined(const QString& folder, QLatin1StringView name)
{
    // Avoids a doubled slash when the folder ends in one: "/" gives "/Desktop", not "//Desktop".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The home folder of the named user, when such a user exists.
std::optional<QString> homeOfUser(const QString& user)
{
#ifdef Q_OS_UNIX
    const QByteArray name = user.toLocal8Bit();
    // sysconf returns -1 when the limit is indeterminate, so a 16384-byte buffer is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A zero return with a null result means no such user, so both are checked.
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QString::fromLocal8Bit(found->pw_dir);
#else
    Q_UNUSED(user);
#endif
    return std::nullopt;
}

// "~" and "~/rest" name the home folder, "~user" and "~user/rest" that user's home when the user
// exists; any other text, and a tilde elsewhere, stays as it is.
QString expandTilde(const QString& text)
{
    if (!text.startsWith(QLatin1Char('~')))
        return text;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    // For "~bob/src", slash is 4, user is "bob" and rest is "/src". For "~", slash is -1 and both
    // are empty, giving the home folder itself.
    const QString user = text.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : text.mid(slash);
    if (user.isEmpty())
        return homeFolder() + rest;
    if (auto home = homeOfUser(user))
        return *home + rest;
    // An unknown user leaves text starting with "~", which the caller then refuses as relative.
    return text;
}

// An absolute path with its "//", "/./", trailing "/" and ".." components resolved (see header).
QString standardized(const QString& absolute)
{
    QStringList components;
    // SkipEmptyParts drops the empty parts that "//" and a trailing "/" produce.
    for (const QString& component : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1StringView("."))
            continue;
        if (component == QLatin1StringView("..")) {
            // The real folder of what precedes "..", links followed, when the disk has it.
            const QFileInfo before(QLatin1Char('/') + components.join(QLatin1Char('/')));
            // When nothing exists on disk, the components stay unresolved and ".." just drops the
            // last one: "/a/b/../c" gives "/a/c".
            const QString real = before.exists() ? before.canonicalFilePath() : QString();
            if (!real.isEmpty())
                components = real.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // ".." at the root has nothing to drop, so "/.." standardizes to "/".
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(component);
    }
    QString result = QLatin1Char('/') + components.join(QLatin1Char('/'));
#ifdef Q_OS_MACOS
    // macOS reports /tmp, /var and /etc under /private; the short form is the one users know.
    static const QLatin1StringView privatePrefix("/private/");
    if (result.startsWith(privatePrefix)) {
        // Keeps the leading slash: "/private/tmp/x" becomes "/tmp/x", but only when that short
        // path exists.
        const QString shorter = result.mid(privatePrefix.size() - 1);
        if (QFileInfo::exists(shorter))
            result = shorter;
    }
#endif
    return result;
}

} // namespace

namespace projectPath {

bool sameFolder(const QString& a, const QString& b)
{
    // Equal texts match without touching the disk.
    if (a == b)
        return true;
    const QString realA = QFileInfo(a).canonicalFilePath();
    // An empty canonical path means a does not exist, so two missing folders with different texts
    // are never one.
    return !realA.isEmpty() && realA == QFileInfo(b).canonicalFilePath();
}

bool isWorkspaceMount(const QString& path)
{
    static const QLatin1StringView mount("/workspace");
    // For "/workspace-old" the character after the prefix is '-', so it is an ordinary path.
    return path.startsWith(mount) && (path.size() == mount.size() || path.at(mount.size()) == QLatin1Char('/'));
}

QStringList broadProtectedWorkspaceRoots()
{
    const QString home = homeFolder();
    return {QStringLiteral("/"), home, joined(home, QLatin1StringView("Desktop")),
            joined(home, QLatin1StringView("Documents")), joined(home, QLatin1StringView("Downloads"))};
}

std::optional<QString> canonicalLocalProjectPath(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1StringView("cloud://")) || isWorkspaceMount(trimmed))
        return std::nullopt;
    const QString expanded = expandTilde(trimmed);
    if (!expanded.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString path = standardized(expanded);
    // Checked after standardizing, so "~/" and "~/Documents/" are refused too.
    if (broadProtectedWorkspaceRoots().contains(path))
        return std::nullopt;
    return path;
}

QStringList canonicalLocalProjectPaths(const QStringList& paths, int limit)
{
    QStringList result;
    for (const QString& text : paths) {
        const auto path = canonicalLocalProjectPath(text);
        if (!path || result.contains(*path))
            continue;
        result.append(*path);
        // A size is at least 1 after appending, so a limit of 0 or less never matches and every
        // path is collected.
        if (result.size() == limit)
            break;
    }
    return result;
}

std::optional<QString> sessionFolder(const OCSession& session, const QString& listedUnder)
{
    if (session.directory)
        if (auto own = canonicalLocalProjectPath(*session.directory))
            return own;
    return canonicalLocalProjectPath(listedUnder);
}

double createdSortKey(const OCSession& session)
{
    // A missing time and a missing creation time both give 0, which sorts last in newest-first
    // order.
    return session.time ? session.time->created.value_or(0) : 0;
}

SessionsByFolder canonicalSessionsCache(const std::map<QString, std::vector<OCSession>>& cache)
{
    SessionsByFolder result;
    QSet<QString> placed;
    for (const auto& [key, sessions] : cache) {
        for (const OCSession& session : sessions) {
            if (placed.contains(session.id))
                continue;
            const auto folder = sessionFolder(session, key);
            if (!folder)
                continue;
            placed.insert(session.id);
            // A folder's list is created only when a session is placed there, so no list is empty.
            result[*folder].append(session);
        }
    }
    // Sorting after grouping with a stable sort keeps key order among equal creation times.
    for (QList<OCSession>& list : result)
        std::stable_sort(list.begin(), list.end(), [](const OCSession& a, const OCSession& b) {
            return createdSortKey(a) > createdSortKey(b);
        });
    return result;
}

} // namespace projectPath
