#pragma once

#include "Models/SidecarRuntimeDescriptor.h"

#include <QByteArray>

#include <atomic>
#include <thread>

// A producer faster than any consumer: serves one HTTP request on 127.0.0.1 with an event-stream
// answer whose body is `body`, written from its own thread with blocking writes as fast as the
// socket takes them, then closes the connection (the end of the body). Nothing it writes waits in
// this process's memory: once the client stops reading, the socket fills and the writer waits.
class LoopbackStreamServer {
public:
    explicit LoopbackStreamServer(QByteArray body);
    ~LoopbackStreamServer();
    LoopbackStreamServer(const LoopbackStreamServer&) = delete;
    LoopbackStreamServer& operator=(const LoopbackStreamServer&) = delete;

    int port() const { return m_port; }
    SidecarRuntimeDescriptor descriptor() const;

    // Bytes of the body the socket has taken so far, and whether the writer has finished (written
    // everything, or given up because the client went away).
    qint64 bytesWritten() const { return m_written.load(); }
    bool finished() const { return m_finished.load(); }

private:
    void serve();

    QByteArray m_body;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<qint64> m_written{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
