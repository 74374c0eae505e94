#pragma once

#include "State/AppFeatureReducer.h"

#include "Security/InMemoryKeychain.h"
#include "AppFeatureTestStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <vector>

// A reducer over test values: preferences in an INI file and session caches in a temporary folder,
// provider keys in an in-memory keychain, the engine and cloud clients' test values (replace them
// per test), a fixed clock and counting ids. Everything lives as long as the harness.
struct AppFeatureHarness {
    QTemporaryDir folder;
    std::shared_ptr<InMemoryKeychain> keychain = InMemoryKeychain::create();
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    int issuedIds = 0;

    AppFeature::Reducer reducer()
    {
        return AppFeature::Reducer{
            .sidecarClient = SidecarClient::test(),
            .cloudServiceClient = CloudServiceClient::test(),
            .eventStream = SidecarEventStream::live(),
            .appPreferencesStore = AppPreferencesStore::iniFile(folder.filePath(QStringLiteral("preferences.ini"))),
            .sessionsCacheStore = SessionsCacheStore::inDirectory(folder.filePath(QStringLiteral("sessions"))),
            .providerKeySync = ProviderKeySync{.store = ProviderKeyLocalStore{.keychain = keychain->asClient()}},
            .now = [this] { return now; },
            .uuid = UuidSource{[this] { return countingId(++issuedIds); }},
        };
    }

    // 00000000-0000-0000-0000-000000000001, …2, …: the ids a test reducer hands out, in order.
    static QUuid countingId(int n)
    {
        return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    }
};

// The log lines written while it lives (every level), for the reducer's fixed texts.
class CapturedLog {
public:
    CapturedLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog() { qInstallMessageHandler(m_previous); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    const QStringList& lines() const { return s_lines; }
    qsizetype count(const QString& line) const { return s_lines.count(line); }
    bool contains(const QString& line) const { return s_lines.contains(line); }
    // The lines that begin with `prefix`.
    QStringList startingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : s_lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Sets HOME (where the engine's profile goes) to a folder of its own while it lives.
class PrivateHome {
public:
    PrivateHome() : m_old(qgetenv("HOME")), m_hadHome(qEnvironmentVariableIsSet("HOME"))
    {
        m_path = QDir(m_folder.path()).canonicalPath();
        qputenv("HOME", m_path.toUtf8());
    }
    ~PrivateHome()
    {
        if (m_hadHome)
            qputenv("HOME", m_old);
        else
            qunsetenv("HOME");
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    QString path() const { return m_path; }
    // The engine profile folder under this home.
    QString profilePath() const { return m_path + QStringLiteral("/.config/queltcode"); }

private:
    QTemporaryDir m_folder;
    QString m_path;
    QByteArray m_old;
    bool m_hadHome;
};

// An engine client whose start hands back a given descriptor (a TestEngineServer's, say) and
// records every launch configuration it was given; stop counts. Copies share the records.
struct RecordingSidecarClient {
    struct Records {
        std::vector<SidecarLaunchConfiguration> starts;
        int stops = 0;
    };
    std::shared_ptr<Records> records = std::make_shared<Records>();

    SidecarClient client(SidecarRuntimeDescriptor descriptor) const
    {
        SidecarClient client = SidecarClient::test();
        client.start = [records = records, descriptor](SidecarLaunchConfiguration configuration,
                                                       CancellationToken) -> QCoro::Task<SidecarRuntimeDescriptor> {
            records->starts.push_back(std::move(configuration));
            co_return descriptor;
        };
        client.stop = [records = records]() -> QCoro::Task<> {
            ++records->stops;
            co_return;
        };
        return client;
    }
};

// An event stream the test feeds by hand: every connect opens a new stream and hands its producing
// end to the test. Copies share the connections.
struct ScriptedEventStream {
    struct Connection {
        SidecarRuntimeDescriptor descriptor;
        AsyncStream<SidecarEvent>::Continuation feed;
    };
    std::shared_ptr<std::vector<Connection>> connections = std::make_shared<std::vector<Connection>>();
    // Events the next connection already holds when it is handed out.
    std::shared_ptr<std::vector<SidecarEvent>> prefill = std::make_shared<std::vector<SidecarEvent>>();

    SidecarEventStream client() const
    {
        return SidecarEventStream{[connections = connections, prefill = prefill](SidecarRuntimeDescriptor descriptor,
                                                                               CancellationToken token) {
            auto [stream, feed] = AsyncStream<SidecarEvent>::make(token);
            for (SidecarEvent& event : *prefill)
                feed.yield(std::move(event));
            prefill->clear();
            connections->push_back(Connection{std::move(descriptor), feed});
            return std::move(stream);
        }};
    }
    const Connection& last() const { return connections->back(); }
    std::size_t count() const { return connections->size(); }
};

// The reducer with the given action cases stubbed out: they are counted and change nothing, so a
// test of one concern holds whatever another concern does with the actions this one sends.
//
//   StubbedActions<actions::CreateNewSession, actions::SseEvent> stubs(harness.reducer());
//   AppFeatureTestStore store(State{}, stubs.reducer(), clock.clock());
//   EXPECT_EQ(stubs.count<actions::CreateNewSession>(), 1);
template <class... Stubbed>
class StubbedActions {
public:
    explicit StubbedActions(AppFeature::Reducer reducer) : m_reducer(std::move(reducer)) {}

    std::function<AppFeature::Fx(AppFeature::State&, const AppFeature::Action&)> reducer() const
    {
        return [reducer = m_reducer, seen = m_seen](AppFeature::State& state, const AppFeature::Action& action) {
            if ((AppFeature::holds_alternative<Stubbed>(action) || ...)) {
                seen->push_back(action);
                return AppFeature::Fx::none();
            }
            return reducer(state, action);
        };
    }

    // The stubbed actions reduced so far, in order.
    const std::vector<AppFeature::Action>& seen() const { return *m_seen; }
    template <class Case>
    int count() const
    {
        return int(std::count_if(m_seen->begin(), m_seen->end(),
                                 [](const AppFeature::Action& a) { return AppFeature::holds_alternative<Case>(a); }));
    }

private:
    AppFeature::Reducer m_reducer;
    std::shared_ptr<std::vector<AppFeature::Action>> m_seen = std::make_shared<std::vector<AppFeature::Action>>();
};
// ---- the chat road: a test store over the harness, engine events and transcript records ----------

#include "TestEngineServer.h"
#include "AppFeatureTestStore.h"

#include "Models/SidecarEvent.h"

using AppTestStore = AppFeatureTestStore;

// The harness's reducer as a test store's reducer.
inline AppTestStore::Reducer appReducer(AppFeatureHarness& harness)
{
    return [reducer = harness.reducer()](AppFeature::State& state, const AppFeature::Action& action) {
        return reducer(state, action);
    };
}

// An engine event as the event stream delivers it: the engine's wrapped JSON, parsed.
inline SidecarEvent engineEvent(const QString& type, const QJsonObject& properties = {},
                                const std::optional<QString>& directory = std::nullopt)
{
    return *SidecarEvent::parse(TestEngineServer::event(type, properties, directory));
}

inline AppFeature::Action sseAction(SidecarEvent event)
{
    return AppFeature::actions::SseEvent{std::move(event)};
}

inline OCMessage chatMessage(const QString& id, const QString& sessionID, const QString& role,
                             std::optional<double> created = std::nullopt, std::optional<double> completed = std::nullopt,
                             std::vector<OCMessagePart> parts = {})
{
    OCMessage message;
    message.info.id = id;
    message.info.sessionID = sessionID;
    message.info.role = role;
    message.info.time.created = created;
    message.info.time.completed = completed;
    message.parts = std::move(parts);
    return message;
}

inline OCMessagePart textPart(const QString& id, const QString& text, const QString& type = QStringLiteral("text"))
{
    OCMessagePart part;
    part.id = id;
    part.type = type;
    part.text = text;
    return part;
}

#include "Async/Clock.h"

#include <QFileInfo>


// A harness whose engine is a TestEngineServer, with project folders the reducer accepts (fresh
// canonical folders under the temporary folder) and the "z-ai" key stored.
struct EngineChatHarness : AppFeatureHarness {
    TestEngineServer engine;
    TestClock clock;
    QTemporaryDir projects;

    EngineChatHarness() { reducer().providerKeySync.store.save(QStringLiteral("z-ai"), QStringLiteral("zai-test-key")); }

    // A project folder named `name`, created on disk, in canonical form.
    QString project(const QString& name = QStringLiteral("app"))
    {
        QDir(projects.path()).mkpath(name);
        return QFileInfo(projects.filePath(name)).canonicalFilePath();
    }

    // Signed in, past onboarding, English texts, the engine running, `folder` open, nothing selected.
    AppFeature::State readyState(const QString& folder)
    {
        AppFeature::State state;
        state.language = AppLanguage::en;
        state.hasCompletedOnboarding = true;
        state.workspacePath = folder;
        state.sidecarReady = true;
        state.runtimeDescriptor = engine.descriptor();
        return state;
    }

    // The requests to one route (method and raw path), in order.
    QList<TestEngineServer::Request> requestsTo(const QByteArray& method, const QByteArray& path) const
    {
        QList<TestEngineServer::Request> matching;
        for (const auto& request : engine.requests())
            if (request.method == method && request.path == path)
                matching.append(request);
        return matching;
    }
};

inline OCSession chatSession(const QString& id, std::optional<double> created, const std::optional<QString>& directory,
                             const std::optional<QString>& title = std::nullopt)
{
    OCSession session;
    session.id = id;
    session.title = title;
    if (created)
        session.time = OCTime{created, std::nullopt};
    session.directory = directory;
    return session;
}
