#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// One running app per user. The first launch listens on a local socket in the user's private runtime
// folder; a later launch hands its queltcode:// links (or just a wish to be shown) to it and exits,
// before it touches the engine, the pid file or the profile.
//
// A message is the links as UTF-8 lines. Only links of the queltcode scheme are passed on, only from
// a peer of the same user, and a message is read up to 64 KiB. Main-thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // <runtime folder>/queltcode-<uid>.socket
    static QString defaultServerPath();

    // The app's links among the command-line arguments (the program name excluded).
    static QList<QUrl> linksFromArguments(const QStringList& arguments);
    static bool isAppLink(const QUrl& url);

    // A second launch: hands `links` to the app listening at `serverPath`. False when none listens
    // there (or it does not take the message within `timeoutMs`).
    static bool handToRunningInstance(const QString& serverPath, const QList<QUrl>& links, int timeoutMs = 3000);

    explicit SingleInstance(QString serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening, replacing a socket file left by a crashed run. False when another instance
    // listens already or the socket cannot be made.
    bool listen();

Q_SIGNALS:
    // A later launch asked for the window; `links` holds the app links it was given (maybe none).
    void activated(const QList<QUrl>& links);

private:
    void accept();
    void finish(QLocalSocket* socket);

    QString m_serverPath;
    QLocalServer* m_server = nullptr;
};
