#pragma once

#include <QString>

#include <optional>

// The file that records the running engine's process id ("<pid>\n"), so that the next run of the
// app can stop an engine that outlived a crash. Failures are logged and never stop a start or stop.
class SidecarPidFile {
public:
    explicit SidecarPidFile(QString path) : m_path(std::move(path)) {}

    // <application support>/QueltCode/sidecar/opencode.pid
    static QString defaultPath();

    const QString& path() const { return m_path; }

    void record(qint32 pid) const;
    void remove() const;
    // The recorded id, when the file holds a decimal number of at least 2 (blanks around it allowed).
    std::optional<qint32> recordedProcessID() const;

    // The resolved path of the executable a process runs, when it exists and may be inspected.
    static std::optional<QString> processPath(qint32 pid);
    // Exists and has not exited: a zombie (exited, not yet reaped) counts as gone.
    static bool isAlive(qint32 pid);

private:
    QString m_path;
};
