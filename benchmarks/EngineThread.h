#pragma once

// The test engine on a thread of its own, as the real engine runs in a process of its own: serving
// a large answer or pushing events costs the app's main thread nothing but what the app itself
// does with them. Everything that touches the engine runs on that thread through run() or post().

#include "TestEngineServer.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class EngineThread {
public:
    EngineThread()
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        run([this](TestEngineServer&) {});
    }

    ~EngineThread()
    {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_engine.reset();
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Runs `work` on the engine's thread and waits for it to finish.
    void run(const std::function<void(TestEngineServer&)>& work)
    {
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                if (!m_engine)
                    m_engine = std::make_unique<TestEngineServer>();
                work(*m_engine);
            },
            Qt::BlockingQueuedConnection);
    }

    // Runs `work` on the engine's thread without waiting.
    void post(std::function<void(TestEngineServer&)> work)
    {
        QMetaObject::invokeMethod(m_context, [this, work = std::move(work)] { work(*m_engine); }, Qt::QueuedConnection);
    }

    // An object living on the engine's thread (for timers that drive the engine).
    QObject* context() const { return m_context; }

    SidecarRuntimeDescriptor descriptor()
    {
        SidecarRuntimeDescriptor descriptor;
        run([&](TestEngineServer& engine) { descriptor = engine.descriptor(); });
        return descriptor;
    }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    std::unique_ptr<TestEngineServer> m_engine;
};
