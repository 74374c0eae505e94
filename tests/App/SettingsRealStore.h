/*
 * Builds one application store over live dependencies that reach only local or temporary
 * resources, and keeps each of those resources alive for the length of a test. The constructor
 * points XDG_DATA_HOME into the private home and aims the crash reporter at a local HTTP endpoint;
 * the destructor stops the store and the engine before undoing both. reducer() assembles fresh
 * dependencies on each call, and makeStore() replaces any earlier store with one built over them.
 * The query helpers then read back what a run left behind: a process's environment, the files
 * holding some bytes, and the breadcrumbs or sent reports holding them.
 */
#pragma once

// The live reducer behind the sign-in screen and the settings, over stand-ins for the outside: the
// test cloud (through the environment's base URL), an in-memory keychain, the test engine executable
// under a supervisor of its own, preferences and caches in a temporary folder, a private HOME, and
// the crash reporter sending to a local endpoint so that what it would send can be read.

#include "TestCloudServer.h"
#include "TestHttpServer.h"

#include "Observability/CrashReportClient.h"
#include "Observability/CrashReporter.h"
#include "Security/InMemoryKeychain.h"
#include "Shell/AppStore.h"
#include "Sidecar/SidecarSupervisor.h"
#include "State/AppFeatureReducer.h"
#include "State/AppFeatureTestSupport.h"
#include "AsyncTestHelpers.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QUuid>

namespace settingstest {

class RealStoreHarness {
public:
    RealStoreHarness()
    {
        // Kept so the destructor can put the variable back; qgetenv gives an empty array when it
        // was unset.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // Members are built before this body runs, so home already has its path; data written
        // under XDG_DATA_HOME then lands inside the home that filesHolding scans.
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral(".local/share")).toUtf8());
        // Runs before configure, and again in the destructor, so each harness configures the
        // reporter from the same reset point.
        CrashReporter::testing::reset();
        // Any request without another route gets 200 with an empty JSON object, so the reporter's
        // sends succeed and are kept in requests() for reportsHolding.
        crashEndpoint.setFallback([](const TestHttpServer::Request&) { return TestHttpServer::json(200, "{}"); });
        CrashReporter::configure(crashEndpoint.baseUrl().resolved(QUrl(QStringLiteral("events"))).toString(),
                                 CrashReporter::BuildInfo{"linux", "1", "1.0", "production"});
    }
    ~RealStoreHarness()
    {
        // Null when makeStore was never called; cancelling first means no pending effect starts
        // the engine again after the stop below.
        if (store)
            store->cancelAll();
        // Awaited, so the engine has stopped before the store goes and before the folder holding
        // its pid file and log is removed with the members.
        awaitTask(supervisor.stop());
        store.reset();
        settleNetwork();
        CrashReporter::testing::reset();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // Each call builds a new set of dependencies; the keychain, cloud and supervisor they use are
    // the harness's shared members.
    AppFeature::Reducer reducer()
    {
        CloudServiceClient::Dependencies cloudDependencies = CloudServiceClient::Dependencies::live();
        // The same keychain as keySync(), so keys the store saves can be read back by the test.
        cloudDependencies.keychain = keychain->asClient();
        // The configuration factory sees only this one variable, pointing at the test cloud; the
        // base URL is captured by value when reducer() runs.
        cloudDependencies.processInfo = [base = cloud.baseUrl().toString()] {
            return CloudServiceConfigurationFactory::ProcessInfo{{{QStringLiteral("QUELT_CLOUD_BASE_URL"), base}}};
        };
        // Start and stop go through the harness's own supervisor, so the test and the destructor
        // can stop the engine the store started.
        SidecarClient engine{
            [this] { return engineConfiguration(); },
            [this](SidecarLaunchConfiguration configuration, CancellationToken token) {
                return supervisor.start(std::move(configuration), std::move(token));
            },
            [this] { return supervisor.stop(); },
        };
        // Designated initializers must follow the order in which Reducer declares its members, so
        // a new dependency goes in its declared place.
        return AppFeature::Reducer{
            .sidecarClient = engine,
            .cloudServiceClient = CloudServiceClient::live(cloudDependencies),
            .eventStream = SidecarEventStream::live(),
            .appPreferencesStore = AppPreferencesStore::iniFile(folder.filePath(QStringLiteral("preferences.ini"))),
            .sessionsCacheStore = SessionsCacheStore::inDirectory(folder.filePath(QStringLiteral("sessions"))),
            .providerKeySync = keySync(),
            .now = [] { return QDateTime::currentDateTimeUtc(); },
            .uuid = UuidSource::live(),
        };
    }

    // A new value on each call, but over the shared keychain, so any copy sees the keys the store
    // saved.
    ProviderKeySync keySync() const { return ProviderKeySync{.store = ProviderKeyLocalStore{.keychain = keychain->asClient()}}; }

    // Replacing the pointer destroys any earlier store; the reference stays valid until the next
    // call or the harness's destruction.
    AppStore& makeStore(AppFeature::State initial)
    {
        store = std::make_unique<AppStore>(std::move(initial), reducer());
        return *store;
    }

    // The test engine, started the way the app starts the engine.
    SidecarLaunchConfiguration engineConfiguration() const
    {
        SidecarLaunchConfiguration configuration;
        configuration.executablePath = QStringLiteral(QUELT_TEST_ENGINE_FAKE_PATH);
        configuration.arguments = {QStringLiteral("serve")};
        configuration.workingDirectory = folder.path();
        configuration.hostname = QStringLiteral("127.0.0.1");
        configuration.username = QStringLiteral("queltcode");
        // A fresh uppercase UUID per launch, used as the token and as the server password below,
        // so a restarted engine gets a different password.
        configuration.launchToken = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        configuration.healthcheckPath = QStringLiteral("/global/health");
        // 120 seconds, the same span as the tests' engineBoundMs.
        configuration.startupTimeoutSeconds = 120;
        configuration.healthcheckIntervalMilliseconds = 25;
        configuration.startupRetryBudget = 1;
        configuration.environment = {
            {QStringLiteral("OPENCODE_SERVER_PASSWORD"), configuration.launchToken},
            {QStringLiteral("OPENCODE_SERVER_USERNAME"), configuration.username},
            {QStringLiteral("TEST_ENGINE_LOG"), folder.filePath(QStringLiteral("engine.log"))},
        };
        return configuration;
    }

    // The NAME=value entries of a running process's environment.
    static QList<QByteArray> processEnvironment(qint64 pid)
    {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        // The file lists NAME=value entries each ended by a NUL, so the split leaves one empty
        // last entry: "A=1\0B=2\0" gives "A=1", "B=2", "". A process that is gone or unreadable
        // gives an empty list.
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QList<QByteArray>();
    }

    // Every file the run wrote under HOME and the temporary folder that contains `secret`.
    QStringList filesHolding(const QByteArray& secret) const
    {
        QStringList found;
        for (const QString& root : {home.path(), folder.path()}) {
            // Hidden is needed to reach dot-folders such as .local/share; directories themselves
            // are not listed.
            QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                // A file that cannot be opened is skipped; each readable file is read whole into
                // memory.
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                    found << file.fileName();
            }
        }
        return found;
    }

    // Breadcrumbs and crash reports that mention `secret`.
    QStringList reportsHolding(const QByteArray& secret) const
    {
        QStringList found;
        for (const auto& crumb : CrashReportClient::shared().breadcrumbs()) {
            // Each breadcrumb is compared as its compact JSON text.
            const QByteArray text = QJsonDocument(crumb.toJson()).toJson(QJsonDocument::Compact);
            if (text.contains(secret))
                found << QString::fromUtf8(text);
        }
        // Both the body and the path of every request the endpoint received are searched; only the
        // path is reported, to keep the message short.
        for (const auto& request : crashEndpoint.requests())
            if (request.body.contains(secret) || request.path.contains(secret))
                found << QString::fromUtf8(request.path);
        return found;
    }

    // Declared first, since the constructor body uses its path.
    PrivateHome home;
    QTemporaryDir folder;
    std::shared_ptr<InMemoryKeychain> keychain = InMemoryKeychain::create();
    TestCloudServer cloud;
    TestHttpServer crashEndpoint;
    // Members are initialized in declaration order, so folder already has its path when the
    // pid-file path is computed.
    SidecarSupervisor supervisor{folder.filePath(QStringLiteral("engine.pid"))};
    // Last member, so destroyed first; null until makeStore.
    std::unique_ptr<AppStore> store;

private:
    QByteArray m_savedDataHome;
};

} // namespace settingstest
