#pragma once

#include <QList>
#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns process signals (SIGTERM by default) into a Qt signal on the main thread. The handler only
// writes the signal's number to a self-pipe; everything else happens when the event loop reads it.
// At most one watcher exists at a time; its destruction restores the handlers it replaced.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignalWatcher(QList<int> signalNumbers = {SIGTERM}, QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void drain();

    QList<int> m_signalNumbers;
    QList<struct sigaction> m_previous;
    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
