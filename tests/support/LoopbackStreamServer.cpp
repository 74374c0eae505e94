/*
 * Serves one HTTP connection on the loopback interface from a background thread. The constructor
 * binds a kernel-chosen port and starts serve(), which accepts a single client, reads the request
 * head up to its blank line, then sends a fixed event-stream response head followed by the body,
 * counting body bytes in m_written. Every wait goes through waitFor, which polls in 100 ms slices
 * and checks m_stopping. That lets the destructor set the flag and join the thread even when the
 * client has stopped reading. m_finished is set when serve returns, or at once when setup fails.
 */
#include "LoopbackStreamServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

LoopbackStreamServer::LoopbackStreamServer(QByteArray body) : m_body(std::move(body))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back the one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The checks short-circuit in order, so a failed socket() skips bind, listen and getsockname.
    // Any failure leaves m_port at 0 and starts no thread, and finished() is already true so tests
    // waiting on it do not hang.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(m_listener, 1) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_finished = true;
        return;
    }
    m_port = ntohs(address.sin_port);
    // The thread starts only after the listener and m_port are ready.
    m_thread = std::thread([this] { serve(); });
}

LoopbackStreamServer::~LoopbackStreamServer()
{
    // The flag is set first so every waitFor loop in serve returns within one 100 ms slice. The
    // join comes before close so the thread never polls a closed descriptor.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

SidecarRuntimeDescriptor LoopbackStreamServer::descriptor() const
{
    SidecarRuntimeDescriptor descriptor;
    descriptor.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
    descriptor.authHeader = QStringLiteral("Basic dGVzdDp0ZXN0");
    return descriptor;
}

namespace {

// Waits in short slices so that the destructor can stop a writer whose client went away.
bool waitFor(int fd, short events, const std::atomic<bool>& stopping)
{
    while (!stopping.load()) {
        pollfd entry{fd, events, 0};
        // A 100 ms timeout bounds how long a stop request goes unnoticed.
        const int ready = ::poll(&entry, 1, 100);
        if (ready > 0)
            return (entry.revents & (POLLERR | POLLNVAL)) == 0 || (entry.revents & events);
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool writeAll(int fd, const char* data, qint64 size, std::atomic<qint64>* counter, const std::atomic<bool>& stopping)
{
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, stopping))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE ending the test
        // process. MSG_DONTWAIT is used because all waiting happens in waitFor.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false;
        }
        // Sends may be partial: with 10000 bytes left and 4096 sent, data advances by 4096 and
        // 5904 remain for the next round.
        data += sent;
        size -= sent;
        if (counter)
            *counter += sent;
    }
    return true;
}

} // namespace

void LoopbackStreamServer::serve()
{
    int client = -1;
    if (waitFor(m_listener, POLLIN, m_stopping))
        client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
        // The request head, up to its blank line.
        QByteArray head;
        char buffer[4096];
        while (!head.contains("\r\n\r\n") && waitFor(client, POLLIN, m_stopping)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            // A return of 0 is end of stream and stops reading; EAGAIN and EINTR retry; any other
            // error stops.
            if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR)))
                break;
            if (got > 0)
                head.append(buffer, got);
        }
        static constexpr char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                         "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
        // The body goes out only when a full head arrived and the status head was fully sent. Only
        // body bytes reach m_written; sizeof answer - 1 leaves out the string's terminating NUL.
        if (head.contains("\r\n\r\n") && writeAll(client, answer, qint64(sizeof answer - 1), nullptr, m_stopping))
            writeAll(client, m_body.constData(), m_body.size(), &m_written, m_stopping);
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
    m_finished = true;
}
