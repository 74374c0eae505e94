#include "SidecarSupervisor.h"

#include "Models/SidecarBootstrapError.h"
#include "Models/SidecarHealthResponse.h"
#include "Networking/NetworkSession.h"
#include "ProcessTree.h"
#include "SidecarLaunchOutput.h"
#include "Async/AsyncEvent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <exception>
#include <unistd.h>

// The engine process of one launch and what its output has told so far.
struct SidecarSupervisor::Engine {
    QProcess* process = nullptr;
    std::shared_ptr<SidecarLaunchOutput> output;
    qint32 pid = 0;
    QList<QMetaObject::Connection> readers;
    // Set when the engine ends by itself (`exit` says how) or when the supervisor lets it go.
    AsyncEvent ended;
    std::optional<SidecarExit> exit;

    bool isRunning() const { return process && process->state() != QProcess::NotRunning; }

    void stopReading()
    {
        for (const auto& connection : readers)
            QObject::disconnect(connection);
        readers.clear();
        // From here on whatever becomes of the process is the supervisor's doing.
        ended.set();
    }

    ~Engine()
    {
        stopReading();
        if (!process)
            return;
        // A process that Qt has not yet seen exit (it was just killed) is deleted once it has.
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        }
    }
};

// An operation in flight that later callers wait for instead of starting their own.
struct SidecarSupervisor::Pending {
    AsyncEvent done;
    quint64 generation = 0;
    std::optional<SidecarRuntimeDescriptor> result;
    std::exception_ptr error;
};

// QCoro 0.8 moves from a non-const lvalue given to co_return; held values are returned as copies.

namespace {

// A failed health request, described for the attempt's last line.
struct HealthRequestFailure {
    QString description;
};

// Waits for `event`, or throws CancellationError as soon as `token` fires.
QCoro::Task<> waitFor(AsyncEvent event, CancellationToken token)
{
    if (event.isSet())
        co_return;
    token.throwIfCancelled();
    AsyncEvent woken;
    [](AsyncEvent source, AsyncEvent target) -> QCoro::Task<> {
        co_await source;
        target.set();
    }(event, woken);
    const auto callback = token.onCancel([woken] { woken.set(); });
    co_await woken;
    token.removeCallback(callback);
    if (!event.isSet())
        token.throwIfCancelled();
}

// A single-shot timer owned by the application object, so that one still pending when the app
// ends is deleted with it rather than leaked.
QTimer* startAppTimer(qint64 ms)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->start(std::chrono::milliseconds(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return timer;
}

// Waits `ms`; with `output`, less once the listening address shows up, so that the first health
// request follows the listening line at once. Throws CancellationError when the token fires.
QCoro::Task<> pause(qint64 ms, CancellationToken token, std::shared_ptr<SidecarLaunchOutput> output)
{
    token.throwIfCancelled();
    AsyncEvent woken;
    QTimer* timer = startAppTimer(ms);
    QObject::connect(timer, &QTimer::timeout, [woken] { woken.set(); });
    if (output && !output->detectedURL()) {
        // Woken from the event loop, not from inside the output reader that found the address.
        output->setOnDetected([woken] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [woken] { woken.set(); }, Qt::QueuedConnection);
        });
    }
    const auto callback = token.onCancel([woken] { woken.set(); });
    co_await woken;
    token.removeCallback(callback);
    if (output)
        output->setOnDetected({});
    timer->stop();
    timer->deleteLater(); // we may be inside its own timeout signal
    token.throwIfCancelled();
}

// The start-up deadline on the supervisor's clock; none: never.
struct BootDeadline {
    Clock clock;
    std::optional<QDateTime> at;

    bool hasExpired() const { return at && clock.now() >= *at; }
};

BootDeadline deadlineAfter(const Clock& clock, double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return BootDeadline{clock, clock.now()};
    if (seconds > 1e9)
        return BootDeadline{clock, std::nullopt};
    return BootDeadline{clock, clock.now().addMSecs(qint64(seconds * 1000.0))};
}

int requestTimeoutMilliseconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return 1;
    return int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max())));
}

// <base>/<healthcheckPath without leading or trailing slashes>
QUrl healthURL(const QUrl& base, const QString& healthcheckPath)
{
    QString relative = healthcheckPath;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    QString path = base.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl url = base;
    url.setPath(path + relative, QUrl::DecodedMode);
    return url;
}

QNetworkRequest engineRequest(const QUrl& url, const QString& authorization, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization.toUtf8());
    // Credentials never follow a redirect to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return request;
}

QCoro::Task<SidecarHealthResponse> fetchHealth(QUrl base, SidecarLaunchConfiguration configuration,
                                               CancellationToken token)
{
    const QUrl url = healthURL(base, configuration.healthcheckPath);
    const QNetworkRequest request = engineRequest(url, configuration.basicAuthorizationHeader(),
                                                  requestTimeoutMilliseconds(configuration.startupTimeoutSeconds));
    const HttpResponse response = co_await awaitResponse(sharedNetworkManager().get(request), token);
    if (response.isTransportFailure())
        throw HealthRequestFailure{response.errorString};
    if (response.status < 200 || response.status > 299)
        throw SidecarBootstrapError::startupTimedOut(QStringLiteral("Health check failed for ")
                                                     + QString::fromUtf8(url.toEncoded()) + QLatin1Char('.'));
    try {
        co_return json::decode<SidecarHealthResponse>(response.body);
    } catch (const json::DecodingError& error) {
        throw HealthRequestFailure{error.description()};
    }
}

// Asks the engine to dispose of its instances, which ends the commands its tools started in
// sessions of their own (they would survive the signal to the engine's group). Bounded; any
// failure is ignored, the signals follow regardless.
QCoro::Task<> disposeEngine(SidecarRuntimeDescriptor runtime)
{
    CancellationToken token;
    QTimer* deadline = startAppTimer(SidecarSupervisor::disposeTimeoutMilliseconds);
    QObject::connect(deadline, &QTimer::timeout, [token] { token.cancel(); });
    const QUrl url = healthURL(runtime.baseURL, QStringLiteral("global/dispose"));
    QNetworkRequest request = engineRequest(url, runtime.authHeader, SidecarSupervisor::disposeTimeoutMilliseconds);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    try {
        co_await awaitResponse(sharedNetworkManager().post(request, QByteArray()), token);
    } catch (...) {
    }
    deadline->stop();
    deadline->deleteLater();
}

// The app's own environment without its QUELT_ variables (the cloud token, the engine password
// and the like are the app's secrets, not the engine's), with the configuration's laid over it.
QProcessEnvironment engineEnvironment(const std::map<QString, QString>& overlay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("QUELT_")))
            environment.remove(name);
    for (const auto& [name, value] : overlay)
        environment.insert(name, value);
    return environment;
}

// A relative path names a file below the current folder; no search through PATH.
QString executableFor(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::current().absoluteFilePath(path);
}

QString canonicalOrSelf(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

void signalEngine(qint32 pid, int signal)
{
    if (pid < 2)
        return; // never the whole session (-1) or init
    ::kill(-pid, signal);
    ::kill(pid, signal);
}

// KILL to the engine's group and to every process of its tree.
void killTree(ProcessTree& tree, qint32 root)
{
    tree.collect();
    signalEngine(root, SIGKILL);
    tree.signal(SIGKILL);
    // A process forked between the look and the signal.
    tree.collect();
    tree.signal(SIGKILL);
}

} // namespace

SidecarSupervisor::SidecarSupervisor(std::optional<QString> pidFilePath, Clock clock)
    : m_pidFile(pidFilePath.value_or(SidecarPidFile::defaultPath())), m_clock(std::move(clock))
{
}

SidecarSupervisor::~SidecarSupervisor()
{
    if (m_engine) {
        killNow();
        m_pidFile.remove();
    }
}

void SidecarSupervisor::killNow()
{
    if (!m_engine)
        return;
    // A reaped engine's pid may already belong to another process.
    const qint32 root = m_engine->isRunning() ? m_engine->pid : 0;
    ProcessTree tree(root, ownerMarker());
    killTree(tree, root);
}

QByteArray SidecarSupervisor::ownerMarker() const
{
    return QByteArray(ownerVariable) + '=' + QFile::encodeName(QFileInfo(m_pidFile.path()).absoluteFilePath());
}

SidecarSupervisor& SidecarSupervisor::shared()
{
    // Never destroyed: it must outlive every effect that may still be using it at quit.
    static auto* instance = new SidecarSupervisor();
    return *instance;
}

std::optional<qint32> SidecarSupervisor::pid() const
{
    if (m_runtime && m_runtime->pid)
        return m_runtime->pid;
    if (m_engine)
        return m_engine->pid;
    return std::nullopt;
}

bool SidecarSupervisor::holdsRunningEngine() const
{
    return m_engine && m_engine->isRunning();
}

QCoro::Task<SidecarRuntimeDescriptor> SidecarSupervisor::start(SidecarLaunchConfiguration configuration,
                                                               CancellationToken token)
{
    while (true) {
        if (auto stopping = m_stopping) {
            // The engine being stopped is not to be handed out; a fresh one follows the stop.
            co_await waitFor(stopping->done, token);
            continue;
        }
        if (m_runtime && holdsRunningEngine())
            co_return SidecarRuntimeDescriptor(*m_runtime);
        if (auto pending = m_starting) {
            // Share the outcome of the boot under way, unless a stop has already called it off.
            const bool current = pending->generation == m_stopGeneration;
            co_await waitFor(pending->done, token);
            if (!current)
                continue;
            // The first caller was cancelled, not this one: its engine is gone, so boot afresh
            // (unless a stop has called every start off since).
            if (isCancellation(pending->error) && pending->generation == m_stopGeneration)
                continue;
            if (pending->error)
                std::rethrow_exception(pending->error);
            co_return SidecarRuntimeDescriptor(*pending->result);
        }
        break;
    }

    auto pending = std::make_shared<Pending>();
    pending->generation = m_stopGeneration;
    m_starting = pending;
    try {
        pending->result = co_await runStart(std::move(configuration), token, pending->generation);
    } catch (...) {
        pending->error = std::current_exception();
    }
    if (m_starting == pending)
        m_starting.reset();
    pending->done.set();
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return SidecarRuntimeDescriptor(*pending->result);
}

QCoro::Task<SidecarRuntimeDescriptor> SidecarSupervisor::runStart(SidecarLaunchConfiguration configuration,
                                                                  CancellationToken token, quint64 generation)
{
    if (m_engine) {
        co_await stopEngine();
    } else {
        co_await stopRecordedProcess(configuration.executablePath);
        co_await stopEngine();
    }

    const qint64 attempts = std::max<qint64>(1, configuration.startupRetryBudget);
    std::optional<SidecarBootstrapError> lastError;
    for (qint64 attempt = 0; attempt < attempts; ++attempt) {
        if (m_stopGeneration != generation)
            break;
        try {
            token.throwIfCancelled();
            co_return co_await boot(configuration, token, generation);
        } catch (const SidecarBootstrapError& error) {
            lastError = error;
        } catch (const CancellationError&) {
            lastError.reset();
        }
        co_await stopEngine();
        if (!lastError || token.isCancelled())
            throw CancellationError();
    }
    if (!lastError)
        throw CancellationError();
    throw *lastError;
}

QCoro::Task<SidecarRuntimeDescriptor> SidecarSupervisor::boot(SidecarLaunchConfiguration configuration,
                                                              CancellationToken token, quint64 generation)
{
    auto output = std::make_shared<SidecarLaunchOutput>(configuration.hostname);
    auto engine = std::make_shared<Engine>();
    engine->output = output;
    // Owned by the application object too: a process object still waiting for its killed engine
    // when the app ends is deleted with it.
    engine->process = new QProcess(QCoreApplication::instance());
    QProcess* process = engine->process;

    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    process->setProgram(executableFor(configuration.executablePath));
    process->setArguments(configuration.bootArguments());
    process->setWorkingDirectory(configuration.workingDirectory);
    QProcessEnvironment environment = engineEnvironment(configuration.environment);
    const QByteArray marker = ownerMarker();
    environment.insert(QString::fromLatin1(ownerVariable), QFile::decodeName(marker.mid(marker.indexOf('=') + 1)));
    process->setProcessEnvironment(environment);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The engine leads a process group of its own, so one signal reaches it and its helpers.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });

    using Stream = SidecarLaunchOutput::Stream;
    engine->readers << QObject::connect(process, &QProcess::readyReadStandardOutput, [process, output] {
        output->append(Stream::standardOutput, process->readAllStandardOutput());
    });
    engine->readers << QObject::connect(process, &QProcess::readyReadStandardError, [process, output] {
        output->append(Stream::standardError, process->readAllStandardError());
    });
    engine->readers << QObject::connect(process, &QProcess::finished, [output] {
        output->finish(Stream::standardOutput);
        output->finish(Stream::standardError);
    });
    // An end the supervisor did not cause. Its waiters resume on a later turn, outside the
    // process's own signal, since what they do next may well be a new start.
    engine->readers << QObject::connect(
        process, &QProcess::finished,
        [process, weak = std::weak_ptr<Engine>(engine)](int exitCode, QProcess::ExitStatus status) {
            const auto ended = weak.lock();
            if (!ended)
                return;
            ended->exit = SidecarExit{ended->pid, exitCode, status == QProcess::CrashExit};
            QMetaObject::invokeMethod(process, [event = ended->ended] { event.set(); }, Qt::QueuedConnection);
        });

    process->start();
    if (!process->waitForStarted(-1))
        throw SidecarBootstrapError::processLaunchFailed(process->errorString());

    engine->pid = qint32(process->processId());
    ::setpgid(engine->pid, engine->pid); // already done in the child; harmless when it fails
    m_pidFile.record(engine->pid);
    m_engine = engine;

    const BootDeadline deadline = deadlineAfter(m_clock, configuration.startupTimeoutSeconds);
    while (!deadline.hasExpired()) {
        if (!engine->isRunning())
            throw SidecarBootstrapError::processExited(output->lastLine());

        std::optional<QUrl> candidate = output->detectedURL();
        if (!candidate && configuration.preferredPort && *configuration.preferredPort >= 1)
            candidate = SidecarLaunchOutput::addressURL(configuration.hostname, *configuration.preferredPort);

        if (candidate) {
            std::optional<SidecarHealthResponse> health;
            try {
                health = co_await fetchHealth(*candidate, configuration, token);
            } catch (const HealthRequestFailure& failure) {
                if (!failure.description.isEmpty())
                    output->setLastLine(failure.description);
            } catch (const SidecarBootstrapError& error) {
                output->setLastLine(error.description());
            }
            if (health && health->healthy) {
                // A stop while the answer was on its way has taken this engine away.
                if (m_engine != engine || m_stopGeneration != generation || !engine->isRunning())
                    throw SidecarBootstrapError::processExited(output->lastLine());
                SidecarRuntimeDescriptor runtime;
                runtime.hostname = configuration.hostname;
                runtime.port = candidate->port() >= 0 ? candidate->port() : configuration.preferredPort.value_or(0);
                runtime.pid = engine->pid;
                runtime.baseURL = *candidate;
                runtime.startedAt = startedAt;
                runtime.apiVersion = health->version;
                runtime.authHeader = configuration.basicAuthorizationHeader();
                m_runtime = runtime;
                co_return runtime;
            }
        }

        const quint64 interval = configuration.healthcheckIntervalMilliseconds;
        co_await pause(qint64(std::min<quint64>(interval, quint64(std::numeric_limits<int>::max()))), token, output);
    }

    const bool enginePicksPort = !configuration.preferredPort || *configuration.preferredPort == 0;
    if (enginePicksPort && !output->detectedURL())
        throw SidecarBootstrapError::failedToParseRuntimeURL(output->lastLine());
    throw SidecarBootstrapError::startupTimedOut(output->lastLine());
}

QCoro::Task<std::optional<SidecarExit>> SidecarSupervisor::waitForExit(qint32 pid, CancellationToken token)
{
    const std::shared_ptr<Engine> engine = m_engine;
    if (!engine || engine->pid != pid)
        co_return std::nullopt;
    co_await waitFor(engine->ended, token);
    co_return std::optional<SidecarExit>(engine->exit);
}

QCoro::Task<> SidecarSupervisor::stop()
{
    ++m_stopGeneration;
    co_await stopEngine();
}

QCoro::Task<> SidecarSupervisor::stopEngine()
{
    if (auto pending = m_stopping) {
        co_await pending->done;
        co_return;
    }
    auto pending = std::make_shared<Pending>();
    m_stopping = pending;

    auto engine = m_engine;
    const auto runtime = m_runtime;
    if (engine) {
        engine->stopReading();
        if (engine->isRunning() && runtime)
            co_await disposeEngine(*runtime);
        // Also when the engine has died: the commands it started may still run. A reaped engine's
        // pid may already belong to another process, so only the marker finds them then.
        const qint32 root = engine->isRunning() ? engine->pid : 0;
        // A named local: GCC 12 destroys a temporary inside a co_await expression twice.
        std::function<bool()> running = [engine] { return engine->isRunning(); };
        co_await terminateTree(root, running);
    }
    if (m_engine == engine)
        m_engine.reset();
    m_runtime.reset();
    m_pidFile.remove();

    m_stopping.reset();
    pending->done.set();
}

QCoro::Task<> SidecarSupervisor::stopRecordedProcess(QString expectedExecutablePath)
{
    // The recorded engine only when it still runs the expected executable; the processes an
    // earlier engine of this pid file started (its marker proves them ours) in any case, since a
    // crash leaves its tools' commands running, perhaps past the engine itself.
    qint32 root = 0;
    const auto pid = m_pidFile.recordedProcessID();
    if (pid && *pid != ::getpid()) {
        const auto path = SidecarPidFile::processPath(*pid);
        // The kernel reports the resolved path: compare it with the resolved expected path, so a
        // link or a relative spelling of the same engine still matches, and nothing else does.
        if (path && canonicalOrSelf(*path) == canonicalOrSelf(executableFor(expectedExecutablePath)))
            root = *pid;
    }
    std::function<bool()> running = [root] { return root >= 2 && SidecarPidFile::isAlive(root); };
    co_await terminateTree(root, running);
    if (pid)
        m_pidFile.remove();
}

QCoro::Task<> SidecarSupervisor::terminateTree(qint32 root, std::function<bool()> rootRunning)
{
    ProcessTree tree(root, ownerMarker());
    tree.collect();
    const auto running = [&] { return rootRunning() || !tree.allGone(); };
    if (!running())
        co_return;
    signalEngine(root, SIGTERM);
    tree.signalNew(SIGTERM);
    // Counted polls, bounded by time as well, so that a busy machine's late timers do not stretch
    // the stop past its budget. A poll looks at the known members only (a look at all processes
    // costs far more); one more look at all catches a process forked meanwhile.
    QDeadlineTimer deadline(qint64(terminatePolls) * terminatePollMilliseconds);
    for (int poll = 0; poll < terminatePolls && !deadline.hasExpired(); ++poll) {
        if (!running()) {
            tree.collect();
            if (tree.signalNew(SIGTERM) == 0 && !running())
                co_return;
        }
        co_await pause(std::min<qint64>(terminatePollMilliseconds, deadline.remainingTime()), CancellationToken(), nullptr);
    }
    if (!running())
        tree.collect();
    if (running())
        killTree(tree, root);
}
