#pragma once

#include "CrashReportEvent.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QNetworkReply;

// The options the crash-report facade starts the client with.
struct CrashReportOptions {
    QString dsn; // the endpoint URL events are posted to; empty: the client stays off
    QString environment;
    QString releaseName;
    double tracesSampleRate = 0;
    bool autoSessionTracking = false;
    bool captureFailedRequests = false;
    bool appHangTracking = false;
    bool crashHandler = false;
    bool attachStacktrace = false;
    int maxBreadcrumbs = 100;
    // Runs on every event before it is sent or spooled; nothing drops the event.
    std::function<std::optional<CrashReportEvent>(CrashReportEvent)> beforeSend;
    // Where events wait when the endpoint cannot be reached; they are sent again at the next start.
    QString spoolDirectory;
};

// A small in-process crash and error reporting client: one current scope (tags, contexts, user),
// a ring of breadcrumbs, and events posted as JSON to the endpoint or kept in a spool folder when
// it cannot be reached.
//
// Thread safety: every public function may be called from any thread; the state sits behind one
// mutex. Network work runs on the thread the client lives on (the main thread), so flush() is
// meant for that thread; from another thread it only moves waiting events to the spool.
// Before start() (and after a start without an endpoint) every call does nothing.
class CrashReportClient : public QObject {
    Q_OBJECT
public:
    // The process-wide client, living on the application's thread.
    static CrashReportClient& shared();

    explicit CrashReportClient(QObject* parent = nullptr);
    ~CrashReportClient() override;

    // Starts once; later calls do nothing. False when not started (already running, or no endpoint).
    bool start(CrashReportOptions options);
    bool isStarted() const;

    void setTag(const QString& key, const QString& value);
    void setContext(const QString& key, const QVariantMap& value);
    void setUser(std::optional<CrashReportUser> user);
    void addBreadcrumb(CrashReportBreadcrumb breadcrumb);

    // Send one event with the current scope merged with `eventScope` (whose tags win).
    void captureMessage(const QString& message, const CrashReportScope& eventScope);
    void captureError(const CrashReportException& error, const CrashReportScope& eventScope);

    // Hands every waiting event to the network and waits until each is answered or `timeoutMs`
    // has passed; what is still unanswered then is aborted and spooled. True when all went out.
    bool flush(int timeoutMs);

    // What the client holds now, for tests and diagnostics.
    CrashReportScope currentScope() const;
    QList<CrashReportBreadcrumb> breadcrumbs() const;
    // Stops and forgets everything, so a test can start a fresh client.
    void resetForTesting();

Q_SIGNALS:
    // Every event handed to the network has been answered.
    void idle();

private:
    struct Outgoing {
        QString eventId;
        QByteArray body;
        bool spooled = false; // a file for it is in the spool already
    };

    void capture(CrashReportEvent event, const CrashReportScope& eventScope);
    void schedulePump();
    void pump();
    void finished(QNetworkReply* reply);
    void spool(const Outgoing& outgoing);
    void unspool(const QString& eventId);
    void loadSpool();

    mutable std::mutex m_mutex;
    bool m_started = false;
    CrashReportOptions m_options;
    CrashReportScope m_scope;
    std::deque<CrashReportBreadcrumb> m_breadcrumbs;
    std::deque<Outgoing> m_pending;
    bool m_pumpScheduled = false;
    QMap<QNetworkReply*, Outgoing> m_inFlight; // main thread only
    int m_undelivered = 0;                     // main thread only: spooled since the last flush began
    quint64 m_generation = 0;                  // bumped by resetForTesting
};
