#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <vector>

// A session bus, an X server and an accessibility bus launcher of the tests' own, so nothing on the
// machine (a desktop's screen reader, another test's bus or display) is read or disturbed. Started
// before the QApplication, which must connect to them; ended after it.
class PrivateDesktop {
public:
    PrivateDesktop() = default;
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;
    ~PrivateDesktop();

    void start();
    bool ready() const { return m_error.isEmpty(); }
    // Why the desktop is missing; empty when it started.
    QString error() const { return m_error; }
    QByteArray display() const { return m_display; }
    QByteArray sessionBus() const { return m_sessionBus; }

    static inline PrivateDesktop* current = nullptr;

private:
    // Starts `program` in a process group of its own; with `reportFd`, the first line it writes to
    // that descriptor (its display or bus address) is returned in `line`.
    pid_t spawn(const std::vector<QByteArray>& arguments, const std::vector<QByteArray>& environment, int reportFd,
                QByteArray* line);

    QString m_error = QStringLiteral("not started");
    QByteArray m_display;
    QByteArray m_sessionBus;
    QByteArray m_runtime;
    std::vector<pid_t> m_groups;
};
