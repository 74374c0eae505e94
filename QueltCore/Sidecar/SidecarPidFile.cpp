/*
 * Keeps the engine's process id in a small file and inspects processes by id. record creates the
 * folder and writes "<pid>\n" through QSaveFile, remove unlinks the file, and recordedProcessID
 * reads it back strictly. processPath and isAlive look a process up through libproc on macOS and
 * through /proc elsewhere. File failures are logged or yield nullopt.
 */
#include "SidecarPidFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#ifdef Q_OS_MACOS
#include <libproc.h>
#endif

QString SidecarPidFile::defaultPath()
{
    // Used when Qt reports no data location: the Application Support folder under the home folder.
    QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty())
        support = QDir::homePath() + QStringLiteral("/Library/Application Support");
    return support + QStringLiteral("/QueltCode/sidecar/opencode.pid");
}

void SidecarPidFile::record(qint32 pid) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << QStringLiteral("[QueltCode] failed to record sidecar pid: cannot create folder ")
                                    + folder;
        return;
    }
    QSaveFile file(m_path);
    const QByteArray bytes = QByteArray::number(pid) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qWarning().noquote() << QStringLiteral("[QueltCode] failed to record sidecar pid: ") + file.errorString();
}

void SidecarPidFile::remove() const
{
    // A file that is already gone (ENOENT) counts as removed; only other errors are logged.
    if (::unlink(QFile::encodeName(m_path).constData()) == 0 || errno == ENOENT)
        return;
    qWarning().noquote() << QStringLiteral("[QueltCode] failed to remove sidecar pid file: ")
                                + QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<qint32> SidecarPidFile::recordedProcessID() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = QString(decoder(file.readAll())).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    // Only an optional sign followed by digits passes, so "12ab" or "1 2" are rejected. toInt then
    // fails on values beyond int, and pid < 2 rejects 0, 1 and negatives, which kill treats as a
    // process group or every process.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int pid = text.toInt(&ok, 10);
    if (!ok || pid < 2)
        return std::nullopt;
    return pid;
}

std::optional<QString> SidecarPidFile::processPath(qint32 pid)
{
#ifdef Q_OS_MACOS
    char buffer[PROC_PIDPATHINFO_MAXSIZE] = {};
    const int length = proc_pidpath(pid, buffer, sizeof(buffer));
    if (length <= 0)
        return std::nullopt;
    return QString::fromUtf8(buffer, qstrnlen(buffer, length));
#else
    // The kernel gives the executable's resolved path. A file replaced since the launch (an update
    // of the engine) reads "<path> (deleted)"; the process still runs what was at <path>.
    char buffer[4096] = {};
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // readlink adds no terminator; the zeroed buffer and the size − 1 limit leave one in place.
    // chop(10) removes the ten characters of " (deleted)".
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::nullopt;
    QString path = QString::fromUtf8(buffer, qstrnlen(buffer, std::size_t(length)));
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
#endif
}

bool SidecarPidFile::isAlive(qint32 pid)
{
    // EPERM means the process exists but cannot be signalled by this user, so it counts as alive.
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
#ifndef Q_OS_MACOS
    // Signal 0 still reaches a zombie; its state letter follows the parenthesised command name.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The last ')' is used because the command name may itself contain ')'. In "42 (a) b) Z 1"
        // the state letter sits two characters past it; Z marks a zombie and X a dead process.
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size() && (text.at(close + 2) == 'Z' || text.at(close + 2) == 'X'))
            return false;
    }
#endif
    return true;
}
