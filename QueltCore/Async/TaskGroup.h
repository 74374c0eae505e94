#pragma once

#include "AsyncEvent.h"
#include "CancellationToken.h"

#include <memory>

// Everything one sent action started: its effects, the actions they sent, their effects in turn.
// Finished once nothing of it is queued or running.
class TaskGroup {
public:
    CancellationToken token;
    AsyncEvent finished;

    void retain() { ++m_pending; }
    void release()
    {
        if (--m_pending == 0)
            finished.set();
    }

private:
    int m_pending = 0;
};

// The handle `send` returns: wait until the action's effects have all finished, or cancel them.
class StoreTask {
public:
    explicit StoreTask(std::shared_ptr<TaskGroup> group) : m_group(std::move(group)) {}

    bool isFinished() const { return m_group->finished.isSet(); }
    void cancel() const { m_group->token.cancel(); }
    // co_await task.finished();
    AsyncEvent::Awaiter finished() const { return m_group->finished.operator co_await(); }

private:
    std::shared_ptr<TaskGroup> m_group;
};
