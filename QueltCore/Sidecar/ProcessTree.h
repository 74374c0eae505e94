#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>

// Every process of one engine: the engine, its descendants, and the processes that carry the
// engine's marker variable in their environment. The commands the engine's tools run sit in
// sessions (and groups) of their own, so a signal to the engine's group misses them; once the
// engine is gone they are no longer its descendants either, and only the marker they inherited
// still ties them to it.
//
// Members are gathered from /proc and remembered with their start time, so that a pid the kernel
// has handed to another process since is never signalled. Members are only ever added: each
// `collect()` adds the children of members still alive and any new marker carrier, which catches
// processes forked after an earlier look. This process and its ancestors are never members.
//
// Linux only; elsewhere `collect()` adds the root alone.
class ProcessTree {
public:
    // `root`: the engine's pid (below 2: none). `marker`: "NAME=value" as found in a process's
    // environment (empty: none).
    ProcessTree(qint32 root, QByteArray marker);

    void collect();
    // Sends `signal` to every member still alive and still the same process. Returns how many.
    int signal(int signal);
    // Sends `signal` only to members that have not had it yet.
    int signalNew(int signal);
    bool allGone() const;
    std::set<qint32> members() const;
    std::set<qint32> alive() const;

private:
    struct Member {
        quint64 startTime = 0;
        std::set<int> signalled;
    };
    bool stillSame(qint32 pid, const Member& member) const;

    qint32 m_root;
    QByteArray m_marker;
    std::map<qint32, Member> m_members;
};
