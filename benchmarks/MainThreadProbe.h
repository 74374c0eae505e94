#pragma once

// How long the main thread leaves work waiting, seen from outside: a thread of its own posts a probe
// to the main thread's event loop every `periodMs` and the probe records how late it ran. A stall of
// 100 ms shows as one probe 100 ms late, the next 98 ms late, and so on, as a user's input would wait.

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

class MainThreadProbe {
public:
    explicit MainThreadProbe(int periodMs = 2) : m_period(std::chrono::milliseconds(periodMs)) {}
    ~MainThreadProbe() { stop(); }

    MainThreadProbe(const MainThreadProbe&) = delete;
    MainThreadProbe& operator=(const MainThreadProbe&) = delete;

    void start()
    {
        m_stop = false;
        m_thread = std::thread([this, latencies = m_latencies, ranAt = m_ranAt] {
            using Clock = std::chrono::steady_clock;
            auto next = Clock::now();
            while (!m_stop) {
                const auto sent = Clock::now();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [latencies, ranAt = m_ranAt, sent] {
                        const auto now = Clock::now();
                        latencies->push_back(std::chrono::duration<double, std::milli>(now - sent).count());
                        ranAt->push_back(now);
                    },
                    Qt::QueuedConnection);
                next += m_period;
                std::this_thread::sleep_until(next);
            }
        });
    }

    // Stops probing and runs the probes still queued.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
        QCoreApplication::processEvents();
    }

    // How late each probe ran, in ms, in the order they ran, and when each ran.
    const std::vector<double>& latencies() const { return *m_latencies; }
    const std::vector<std::chrono::steady_clock::time_point>& ranAt() const { return *m_ranAt; }

private:
    std::chrono::steady_clock::duration m_period;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::shared_ptr<std::vector<double>> m_latencies = std::make_shared<std::vector<double>>();
    std::shared_ptr<std::vector<std::chrono::steady_clock::time_point>> m_ranAt =
        std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
};
