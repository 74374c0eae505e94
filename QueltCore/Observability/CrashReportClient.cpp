/*
 * Builds crash and error events into JSON bodies, posts them to the configured endpoint and keeps
 * the ones it cannot deliver as files in a spool folder. capture() assembles an event from the
 * current scope and breadcrumbs under the mutex, runs the optional filter outside it and queues
 * the body in m_pending; schedulePump() then queues one pump() onto the client's thread, which
 * turns the queue into POST requests tracked in m_inFlight. finished() deletes or writes the spool
 * file depending on the status, and emits idle() once nothing is in flight. start() must come
 * first; it queues earlier spooled events so they go out again, and flush() drives the same path
 * while waiting on a deadline.
 */
#include "CrashReportClient.h"

#include "Networking/NetworkSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUuid>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define QUELT_HAS_BACKTRACE 1
#endif

namespace {

// Enough to outlast an outage of a day or two without filling the disk.
constexpr int maxSpooledEvents = 50;
// Milliseconds; a request with no data moving for this long is aborted, finished() then sees no
// status and spools the event.
constexpr int transferTimeoutMs = 30000;

// Up to 64 frames from the calling thread, including the capture path itself; empty where execinfo
// is unavailable. An address of 4096 becomes "0x1000", with no padding.
QStringList returnAddresses()
{
    QStringList addresses;
#ifdef QUELT_HAS_BACKTRACE
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i)
        addresses << QStringLiteral("0x") + QString::number(quintptr(frames[i]), 16);
#endif
    return addresses;
}

} // namespace

CrashReportClient& CrashReportClient::shared()
{
    // Never destroyed: events may be captured from any thread until the very end of the process.
    static CrashReportClient* client = [] {
        auto* created = new CrashReportClient();
        // Moving the client to the application's thread makes queued pump() calls and reply
        // signals run there; without an application object it stays on the thread that first asked
        // for it.
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *client;
}

CrashReportClient::CrashReportClient(QObject* parent)
    : QObject(parent)
{
}

CrashReportClient::~CrashReportClient()
{
    for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
        // Disconnecting before abort() keeps the finished signal that abort() emits from reaching
        // finished() on an object being destroyed.
        it.key()->disconnect(this);
        it.key()->abort();
    }
}

bool CrashReportClient::start(CrashReportOptions options)
{
    {
        std::lock_guard guard(m_mutex);
        // Only the first start with an endpoint takes effect; every capture and scope call checks
        // m_started, so until then they all do nothing.
        if (m_started || options.dsn.isEmpty())
            return false;
        m_started = true;
        m_options = std::move(options);
    }
    // The spool is read after m_started is set, so its events join the queue ahead of anything
    // captured later, oldest first.
    loadSpool();
    schedulePump();
    return true;
}

bool CrashReportClient::isStarted() const
{
    std::lock_guard guard(m_mutex);
    return m_started;
}

void CrashReportClient::setTag(const QString& key, const QString& value)
{
    std::lock_guard guard(m_mutex);
    if (m_started)
        m_scope.tags.insert(key, value);
}

void CrashReportClient::setContext(const QString& key, const QVariantMap& value)
{
    std::lock_guard guard(m_mutex);
    if (m_started)
        m_scope.contexts.insert(key, value);
}

void CrashReportClient::setUser(std::optional<CrashReportUser> user)
{
    std::lock_guard guard(m_mutex);
    if (m_started)
        m_scope.user = std::move(user);
}

void CrashReportClient::addBreadcrumb(CrashReportBreadcrumb breadcrumb)
{
    std::lock_guard guard(m_mutex);
    if (!m_started)
        return;
    if (!breadcrumb.timestamp.isValid())
        breadcrumb.timestamp = QDateTime::currentDateTimeUtc();
    m_breadcrumbs.push_back(std::move(breadcrumb));
    // A negative limit is treated as zero; with the default 100, adding the 101st breadcrumb drops
    // the oldest.
    while (m_breadcrumbs.size() > std::size_t(std::max(0, m_options.maxBreadcrumbs)))
        m_breadcrumbs.pop_front();
}

void CrashReportClient::captureMessage(const QString& message, const CrashReportScope& eventScope)
{
    CrashReportEvent event;
    event.level = CrashReportLevel::info;
    event.message = message;
    capture(std::move(event), eventScope);
}

void CrashReportClient::captureError(const CrashReportException& error, const CrashReportScope& eventScope)
{
    CrashReportEvent event;
    event.level = CrashReportLevel::error;
    event.exception = error;
    capture(std::move(event), eventScope);
}

void CrashReportClient::capture(CrashReportEvent event, const CrashReportScope& eventScope)
{
    std::function<std::optional<CrashReportEvent>(CrashReportEvent)> beforeSend;
    {
        std::lock_guard guard(m_mutex);
        if (!m_started)
            return;
        event.eventId = QUuid::createUuid().toString(QUuid::Id128);
        event.timestamp = QDateTime::currentDateTimeUtc();
        event.release = m_options.releaseName;
        event.environment = m_options.environment;
        event.level = eventScope.level.value_or(event.level);
        event.tags = m_scope.tags;
        // Per-event tags are inserted over the current ones, so with the same key the event's
        // value wins; contexts are merged the same way, while the user below is replaced whole,
        // never merged.
        for (auto it = eventScope.tags.begin(); it != eventScope.tags.end(); ++it)
            event.tags.insert(it.key(), it.value());
        event.contexts = m_scope.contexts;
        for (auto it = eventScope.contexts.begin(); it != eventScope.contexts.end(); ++it)
            event.contexts.insert(it.key(), it.value());
        event.user = eventScope.user ? eventScope.user : m_scope.user;
        event.breadcrumbs = QList<CrashReportBreadcrumb>(m_breadcrumbs.begin(), m_breadcrumbs.end());
        if (m_options.attachStacktrace)
            event.stackFrames = returnAddresses();
        beforeSend = m_options.beforeSend;
    }
    // The filter runs outside the lock: it is the caller's code.
    if (beforeSend) {
        std::optional<CrashReportEvent> filtered = beforeSend(std::move(event));
        if (!filtered)
            return;
        event = std::move(*filtered);
    }
    Outgoing outgoing{event.eventId, QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact), false};
    {
        std::lock_guard guard(m_mutex);
        // Checked again because the filter ran unlocked and a reset may have happened meanwhile;
        // such an event is dropped.
        if (!m_started)
            return;
        m_pending.push_back(std::move(outgoing));
    }
    schedulePump();
}

void CrashReportClient::schedulePump()
{
    {
        std::lock_guard guard(m_mutex);
        // Many captures in a row cost one queued pump(); the flag is cleared at the start of
        // pump(), so a capture during or after it schedules another.
        if (m_pumpScheduled)
            return;
        m_pumpScheduled = true;
    }
    // Queued, so pump() runs on the client's thread whatever thread captured the event.
    QMetaObject::invokeMethod(this, &CrashReportClient::pump, Qt::QueuedConnection);
}

void CrashReportClient::pump()
{
    std::deque<Outgoing> batch;
    QString dsn;
    {
        std::lock_guard guard(m_mutex);
        m_pumpScheduled = false;
        if (!m_started)
            return;
        // Swapping under the lock takes the whole queue at once; m_inFlight needs no lock because
        // only the client's thread touches it.
        batch.swap(m_pending);
        dsn = m_options.dsn;
    }
    const QUrl endpoint(dsn);
    for (Outgoing& outgoing : batch) {
        QNetworkRequest request(endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setTransferTimeout(transferTimeoutMs);
        QNetworkReply* reply = sharedNetworkManager().post(request, outgoing.body);
        m_inFlight.insert(reply, std::move(outgoing));
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    }
}

void CrashReportClient::finished(QNetworkReply* reply)
{
    // Deleted later because this runs from the reply's own finished signal.
    reply->deleteLater();
    const auto it = m_inFlight.find(reply);
    // A reply aborted by flush() or a reset has been removed from m_inFlight already, so its late
    // answer is ignored here.
    if (it == m_inFlight.end())
        return;
    const Outgoing outgoing = it.value();
    m_inFlight.erase(it);

    // No HTTP answer leaves the attribute invalid and toInt() gives 0. For example 201 removes any
    // spool file, 503 or 0 writes one, and 400 removes it since resending would be refused again.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300)
        unspool(outgoing.eventId);
    else if (status == 0 || status == 429 || status >= 500) {
        // Spooled events are not retried now; only loadSpool() at the next start queues them
        // again, and m_undelivered lets flush() report the failure.
        spool(outgoing); // not reached, or busy: try again at the next start
        ++m_undelivered;
    } else
        unspool(outgoing.eventId); // refused for good: sending it again would be refused again

    if (m_inFlight.isEmpty())
        Q_EMIT idle();
}

bool CrashReportClient::flush(int timeoutMs)
{
    // Off the client's thread the network cannot be driven, so waiting events only move to the
    // spool; true just when nothing was waiting, and replies already in flight are not waited for.
    if (QThread::currentThread() != thread()) {
        std::deque<Outgoing> waiting;
        {
            std::lock_guard guard(m_mutex);
            waiting.swap(m_pending);
        }
        for (const Outgoing& outgoing : waiting)
            spool(outgoing);
        return waiting.empty();
    }

    m_undelivered = 0;
    // Called directly rather than queued so every waiting event is in flight before the wait
    // starts.
    pump();
    if (m_inFlight.isEmpty())
        return m_undelivered == 0;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &CrashReportClient::idle, &loop, &QEventLoop::quit);
    deadline.start(std::max(0, timeoutMs));
    // Network and timer events keep running in this nested loop, but user input is held back; it
    // ends on idle() or on the deadline, and a negative timeout counts as zero.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (m_inFlight.isEmpty())
        return m_undelivered == 0;
    // Out of time: keep what is still on its way for the next start.
    const auto unanswered = m_inFlight;
    m_inFlight.clear();
    for (auto it = unanswered.begin(); it != unanswered.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
        spool(it.value());
    }
    return false;
}

CrashReportScope CrashReportClient::currentScope() const
{
    std::lock_guard guard(m_mutex);
    return m_scope;
}

QList<CrashReportBreadcrumb> CrashReportClient::breadcrumbs() const
{
    std::lock_guard guard(m_mutex);
    return QList<CrashReportBreadcrumb>(m_breadcrumbs.begin(), m_breadcrumbs.end());
}

void CrashReportClient::resetForTesting()
{
    {
        std::lock_guard guard(m_mutex);
        m_started = false;
        m_options = {};
        m_scope = {};
        m_breadcrumbs.clear();
        m_pending.clear();
        m_pumpScheduled = false;
    }
    // Replies still on their way are detached and aborted without being spooled.
    for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    m_inFlight.clear();
}

void CrashReportClient::spool(const Outgoing& outgoing)
{
    QString folder;
    {
        std::lock_guard guard(m_mutex);
        folder = m_options.spoolDirectory;
    }
    // Events read from the spool already have a file and are not written twice; with no folder, or
    // one that cannot be created, the event is dropped.
    if (outgoing.spooled || folder.isEmpty() || !QDir().mkpath(folder))
        return;
    // The file is named by event id so unspool() can find it; QSaveFile writes to a temporary file
    // and renames it on commit, so a half-written body never appears under the .json name.
    QSaveFile file(QDir(folder).filePath(outgoing.eventId + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(outgoing.body);
    file.commit();

    // Sorted newest first by modification time, so with 51 files the oldest one is removed and the
    // file just written stays.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    for (qsizetype i = maxSpooledEvents; i < files.size(); ++i)
        QFile::remove(files.at(i).filePath());
}

void CrashReportClient::unspool(const QString& eventId)
{
    QString folder;
    {
        std::lock_guard guard(m_mutex);
        folder = m_options.spoolDirectory;
    }
    if (!folder.isEmpty())
        QFile::remove(QDir(folder).filePath(eventId + QStringLiteral(".json")));
}

void CrashReportClient::loadSpool()
{
    QString folder;
    {
        std::lock_guard guard(m_mutex);
        folder = m_options.spoolDirectory;
    }
    if (folder.isEmpty())
        return;
    // Reversed to oldest first so events are resent in the order they were written;
    // completeBaseName gives back the event id, and spooled is set so a second failure does not
    // rewrite the file.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed);
    std::deque<Outgoing> spooled;
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            spooled.push_back(Outgoing{info.completeBaseName(), file.readAll(), true});
    }
    std::lock_guard guard(m_mutex);
    for (Outgoing& outgoing : spooled)
        m_pending.push_back(std::move(outgoing));
}
