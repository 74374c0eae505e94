/*
 * Finds and signals every process belonging to one engine by reading Linux /proc directly. A
 * snapshot of each process's parent, start time and exit state comes from its stat file. collect()
 * seeds members from the root pid and from processes whose environ holds the marker entry, then
 * repeatedly adds children of members. Each member keeps its collected start time and the signals
 * already sent. Every signal and liveness check rereads stat and skips a pid that has exited or
 * whose start time changed.
 */
#include "ProcessTree.h"

#include <QList>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct ProcessStat {
    qint32 parent = 0;
    quint64 startTime = 0;
    bool exited = false; // a zombie, or being reaped
};

QByteArray readProcFile(qint32 pid, const char* name)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + name;
    // Any open failure, such as a vanished process or a denied environ, yields empty bytes, which
    // callers read as no data.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[4096];
    // Reads in chunks until end of file or an error, keeping whatever arrived, since /proc files
    // report no usable size.
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        bytes.append(buffer, count);
    }
    ::close(fd);
    return bytes;
}

// "<pid> (<name>) <state> <ppid> ... <starttime> ...": the name may hold blanks and parentheses,
// so the fields are counted from the last ")".
std::optional<ProcessStat> readStat(qint32 pid)
{
#ifdef Q_OS_LINUX
    const QByteArray text = readProcFile(pid, "stat");
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skipping ") " makes fields[0] the state (stat field 3), fields[1] the parent pid, and
    // fields[19] the start time (stat field 22). A read with fewer than 20 fields gives nothing.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    ProcessStat stat;
    stat.exited = fields.at(0) == "Z" || fields.at(0) == "X";
    stat.parent = fields.at(1).toInt();
    stat.startTime = fields.at(19).toULongLong();
    return stat;
#else
    Q_UNUSED(pid);
    return std::nullopt;
#endif
}

std::map<qint32, ProcessStat> allProcesses()
{
    std::map<qint32, ProcessStat> processes;
#ifdef Q_OS_LINUX
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit names are pids. Pids 0 and 1 are skipped, and so is any process whose
        // stat cannot be read.
        if (pid < 2 || !end || *end != '\0')
            continue;
        if (auto stat = readStat(qint32(pid)))
            processes[qint32(pid)] = *stat;
    }
    ::closedir(proc);
#endif
    return processes;
}

bool carries(qint32 pid, const QByteArray& marker)
{
    const QByteArray environment = readProcFile(pid, "environ");
    qsizetype start = 0;
    while (start < environment.size()) {
        qsizetype end = environment.indexOf('\0', start);
        if (end < 0)
            end = environment.size();
        // Entries are NUL-separated and only a whole-entry match counts, so "NAME=value2" and
        // "XNAME=value" do not match "NAME=value".
        if (end - start == marker.size() && environment.mid(start, end - start) == marker)
            return true;
        start = end + 1;
    }
    return false;
}

// This process and its ancestors: never signalled, whatever they carry.
std::set<qint32> ownLine(const std::map<qint32, ProcessStat>& processes)
{
    std::set<qint32> line;
    qint32 pid = qint32(::getpid());
    // Follows parent links up from getpid. A repeated pid stops a cycle, and a pid below 2 or a
    // parent missing from the snapshot ends the walk.
    while (pid >= 2 && line.insert(pid).second) {
        const auto found = processes.find(pid);
        if (found == processes.end())
            break;
        pid = found->second.parent;
    }
    return line;
}

} // namespace

ProcessTree::ProcessTree(qint32 root, QByteArray marker) : m_root(root), m_marker(std::move(marker)) {}

void ProcessTree::collect()
{
    const std::map<qint32, ProcessStat> processes = allProcesses();
    const std::set<qint32> excluded = ownLine(processes);
    const auto add = [&](qint32 pid, const ProcessStat& stat) {
        // Returns false for excluded or already known pids, which lets the growth loop tell
        // whether a pass added anything.
        if (excluded.count(pid) || m_members.count(pid))
            return false;
        m_members[pid].startTime = stat.startTime;
        return true;
    };
    // A parent counts only if the snapshot's process at that pid has the member's recorded start
    // time, so children of a reused pid are not adopted.
    const auto isLiveMember = [&](qint32 pid) {
        const auto member = m_members.find(pid);
        const auto process = processes.find(pid);
        return member != m_members.end() && process != processes.end()
               && process->second.startTime == member->second.startTime;
    };

    if (m_root >= 2) {
        if (const auto root = processes.find(m_root); root != processes.end())
            add(m_root, root->second);
    }
    if (!m_marker.isEmpty()) {
        for (const auto& [pid, stat] : processes)
            if (!m_members.count(pid) && !excluded.count(pid) && carries(pid, m_marker))
                add(pid, stat);
    }
    // Children of members, down to the last generation.
    bool grew = true;
    // Passes repeat because the map visits pids in ascending order. For example, member 500 has
    // child 400, which has child 300: pass one adds 400, pass two adds 300, and pass three adds
    // nothing and stops.
    while (grew) {
        grew = false;
        for (const auto& [pid, stat] : processes)
            if (!m_members.count(pid) && isLiveMember(stat.parent))
                grew = add(pid, stat) || grew;
    }
}

bool ProcessTree::stillSame(qint32 pid, const Member& member) const
{
    const auto stat = readStat(pid);
    // A zombie or reaping process counts as gone, so it is neither signalled nor reported alive.
    return stat && !stat->exited && stat->startTime == member.startTime;
}

int ProcessTree::signal(int signal)
{
    int sent = 0;
    for (auto& [pid, member] : m_members) {
        if (!stillSame(pid, member))
            continue;
        if (::kill(pid, signal) == 0)
            ++sent;
        // Recorded even when kill fails, so signalNew does not send this signal to the member
        // again.
        member.signalled.insert(signal);
    }
    return sent;
}

int ProcessTree::signalNew(int signal)
{
    int sent = 0;
    for (auto& [pid, member] : m_members) {
        if (member.signalled.count(signal) || !stillSame(pid, member))
            continue;
        if (::kill(pid, signal) == 0)
            ++sent;
        member.signalled.insert(signal);
    }
    return sent;
}

std::set<qint32> ProcessTree::alive() const
{
    std::set<qint32> pids;
    for (const auto& [pid, member] : m_members)
        if (stillSame(pid, member))
            pids.insert(pid);
    return pids;
}

bool ProcessTree::allGone() const
{
    return alive().empty();
}

std::set<qint32> ProcessTree::members() const
{
    // Includes members that have exited since collection; alive() is the filtered view.
    std::set<qint32> pids;
    for (const auto& [pid, member] : m_members)
        pids.insert(pid);
    return pids;
}
