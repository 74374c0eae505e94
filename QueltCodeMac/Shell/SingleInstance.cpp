/*
 * Keeps one app running per user over a local socket. The first run calls listen, which probes the
 * socket path and takes it over only when nobody answers. accept then refuses peers of another
 * user and caps each connection's buffered bytes. When a connection ends, finish parses the
 * newline-separated links and emits activated. A later run calls handToRunningInstance, which
 * writes its links and closes, so the connection alone asks for the window even with no links.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtDebug>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 maxMessageBytes = 64 * 1024;

// Uses the kernel's peer credentials where SO_PEERCRED exists; a failed lookup counts as another
// user.
bool peerIsSameUser(QLocalSocket* socket)
{
#ifdef SO_PEERCRED
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    // The socket lives in a folder only the user can enter.
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

QString SingleInstance::defaultServerPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // For user id 1000 and runtime folder /run/user/1000 this gives
    // /run/user/1000/queltcode-1000.socket. With no runtime folder, the temporary folder is used
    // instead.
    return folder + QStringLiteral("/queltcode-") + QString::number(::getuid()) + QStringLiteral(".socket");
}

bool SingleInstance::isAppLink(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("queltcode"), Qt::CaseInsensitive) == 0;
}

QList<QUrl> SingleInstance::linksFromArguments(const QStringList& arguments)
{
    QList<QUrl> links;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (isAppLink(url))
            links.append(url);
    }
    return links;
}

bool SingleInstance::handToRunningInstance(const QString& serverPath, const QList<QUrl>& links, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QUrl& link : links) {
        // Non-app links are dropped, and an empty message is still sent; the listener emits
        // activated for it as well.
        if (isAppLink(link))
            message += link.toEncoded() + '\n';
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::SingleInstance(QString serverPath, QObject* parent) : QObject(parent), m_serverPath(std::move(serverPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::listen()
{
    if (m_server)
        return m_server->isListening();
    // Listening would take the socket's name over from a live instance: ask first. One that does not
    // answer is a crashed run's, and its socket file goes.
    QLocalSocket probe;
    probe.connectToServer(m_serverPath);
    // An answer within one second means a live instance holds the path. That instance keeps it,
    // and this run should hand over instead.
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return false;
    }
    // Nobody answered, so the leftover file is removed first; listening on a name whose file still
    // exists would fail.
    QLocalServer::removeServer(m_serverPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverPath)) {
        qWarning().noquote() << "[QueltCode] Cannot listen for later launches at" << m_serverPath << ":"
                             << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            qWarning("[QueltCode] A later launch from another user was refused.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            // Oversized input is flagged and aborted at once. The flag makes the finish that
            // follows the disconnection skip parsing.
            if (socket->bytesAvailable() > maxMessageBytes) {
                socket->setProperty("quelt.finished", true);
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        // A socket already unconnected here gets no later disconnected signal, so it is finished
        // now.
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish(socket);
    }
}

void SingleInstance::finish(QLocalSocket* socket)
{
    // Scheduled first so every return path below still frees the socket.
    socket->deleteLater();
    if (socket->property("quelt.finished").toBool())
        return;
    socket->setProperty("quelt.finished", true);
    // Reading one byte past the cap tells a message of exactly 64 KiB apart from a larger one. The
    // newline after the last link leaves an empty piece, which the loop skips.
    const QByteArray message = socket->read(maxMessageBytes + 1);
    if (message.size() > maxMessageBytes)
        return;
    QList<QUrl> links;
    for (const QByteArray& line : message.split('\n')) {
        if (line.isEmpty())
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (isAppLink(url))
            links.append(url);
    }
    Q_EMIT activated(links);
}
