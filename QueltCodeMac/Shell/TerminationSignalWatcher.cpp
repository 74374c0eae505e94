/*
 * Relays process signals to Qt. The constructor creates a non-blocking self-pipe, publishes its
 * write end for the handler and installs the handler for each given number, keeping each replaced
 * action. A notifier on the read end calls drain on the main thread, and drain emits one
 * terminationRequested per byte read.
 */
#include "TerminationSignalWatcher.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Global because a plain signal handler cannot reach the watcher object.
volatile sig_atomic_t g_writeFd = -1;

// Async-signal-safe: one write(2), errno kept.
void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QList<int> signalNumbers, QObject* parent)
    : QObject(parent), m_signalNumbers(std::move(signalNumbers))
{
    Q_ASSERT(g_writeFd == -1);
    int fds[2];
    // Non-blocking keeps the handler from stalling on a full pipe; the byte is then lost.
    // Close-on-exec keeps both ends out of programs the app starts.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("[QueltCode] Cannot watch termination signals: no pipe (errno %d)", errno);
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_writeFd = m_writeFd;

    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::drain);

    for (const int number : m_signalNumbers) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        ::sigaction(number, &action, &previous);
        // Stored in the same order as m_signalNumbers, so the destructor restores entry i to
        // signal i. If the pipe failed, nothing is installed and nothing is restored.
        m_previous.append(previous);
    }
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    for (qsizetype i = 0; i < m_previous.size(); ++i)
        ::sigaction(m_signalNumbers[i], &m_previous[i], nullptr);
    if (m_readFd < 0)
        return;
    g_writeFd = -1;
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void TerminationSignalWatcher::drain()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = ::read(m_readFd, bytes, sizeof bytes);
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT terminationRequested(bytes[i]);
    }
}
