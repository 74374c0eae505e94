/*
 * Tests SidecarAPI's HTTP requests and its handling of answers against local test servers. Each
 * test starts a TestEngineServer, registers canned answers per method and route, calls an API
 * coroutine with the server's descriptor, and then inspects the recorded requests, the decoded
 * result or the thrown error. The cases cover each operation's exact target, headers and body, and
 * how prompt bodies are built from attachments. They also cover which error kind arises: HTTP
 * status, transport, decoding, invalid identifier or cancellation, including bodies cut short or
 * not JSON. The fixture settles the network after every test.
 */
#include "AsyncTestHelpers.h"
#include "Models/Json.h"
#include "Sidecar/SidecarAPI.h"
#include "Models/EngineFixtures.h"
#include "SidecarAPIErrorCapture.h"
#include "TestEngineServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sidecar_api_tests {

namespace {

// Shown percent-encoded in the expected query of listSessions and sent as the directory header.
const QString projectDir = QStringLiteral("/work/project");

// One row per operation: what the server answers and exactly what request the call must send.
struct WireCase {
    const char* name;
    QByteArray method;
    QByteArray path;         // the route the engine answers on
    QByteArray answer;       // the engine's JSON answer
    // Each call is wrapped by discard into a plain Task<>, so rows with different result types
    // share one field.
    std::function<QCoro::Task<>(SidecarRuntimeDescriptor)> call;
    // Path plus query exactly as sent, so the percent-encoding is compared byte for byte.
    QByteArray target;       // expected raw request target
    // std::nullopt means no content-type header and an empty body are expected.
    std::optional<QByteArray> body;
    // False for the rows that pass no directory or an empty one.
    bool directoryHeader = true;
};

QJsonObject bodyObject(const QByteArray& body)
{
    // Compared as objects, so key order and whitespace do not matter. A body that is not an object
    // yields an empty object.
    return QJsonDocument::fromJson(body).object();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT in a void helper only returns from the helper. The test goes on either way.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

AttachedFile attachment(const QString& path)
{
    return AttachedFile(QUrl::fromLocalFile(path), QStringLiteral("ATTACHMENT-1"));
}

template <class T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    // Drops the result but still awaits the task, so its exceptions reach the caller.
    co_await std::move(task);
}

// Every test leaves the network settled.
class SidecarAPITest : public ::testing::Test {
protected:
    void TearDown() override { settleNetwork(); }
};

} // namespace

TEST_F(SidecarAPITest, EveryOperationSendsExactlyItsRequest)
{
    const std::vector<WireCase> cases = {
        {"createSession", "POST", "/session", R"({"id":"ses_1"})",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::createSession(d, projectDir, {})); },
         "/session", QByteArray("{}")},
        {"listSessions", "GET", "/session", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listSessions(d, projectDir, 20, {})); },
         "/session?limit=20&directory=%2Fwork%2Fproject", std::nullopt},
        {"deleteSession", "DELETE", "/session/ses_1", "true",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::deleteSession(d, QString::fromUtf8("ses_1"), projectDir, {})); },
         "/session/ses_1", std::nullopt},
        {"loadMessages", "GET", "/session/ses_1/message", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::loadMessages(d, QString::fromUtf8("ses_1"), projectDir, {})); },
         "/session/ses_1/message", std::nullopt},
        {"loadLatestMessages", "GET", "/session/ses_1/message", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::loadLatestMessages(d, QString::fromUtf8("ses_1"), 20, projectDir, {})); },
         "/session/ses_1/message?limit=20", std::nullopt},
        {"listSessionStatuses", "GET", "/session/status", "{}",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listSessionStatuses(d, projectDir, {})); },
         "/session/status", std::nullopt},
        {"abortSession", "POST", "/session/ses_1/abort", "true",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::abortSession(d, QString::fromUtf8("ses_1"), projectDir, {})); },
         "/session/ses_1/abort", std::nullopt},
        {"listQuestions", "GET", "/question", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listQuestions(d, projectDir, {})); },
         "/question", std::nullopt},
        {"replyQuestion", "POST", "/question/que_1/reply", "true",
         [](SidecarRuntimeDescriptor d) {
             return discard(SidecarAPI::replyQuestion(d, QString::fromUtf8("que_1"), {{QString::fromUtf8("Yes")}, {QString::fromUtf8("A"), QString::fromUtf8("B")}}, projectDir, {}));
         },
         "/question/que_1/reply", QByteArray(R"({"answers":[["Yes"],["A","B"]]})")},
        {"listPermissions", "GET", "/permission", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listPermissions(d, projectDir, {})); },
         "/permission", std::nullopt},
        {"replyPermission", "POST", "/permission/per_1/reply", "true",
         [](SidecarRuntimeDescriptor d) {
             return discard(SidecarAPI::replyPermission(d, QString::fromUtf8("per_1"), OCPermissionReply::always, projectDir, {}));
         },
         "/permission/per_1/reply", QByteArray(R"({"reply":"always"})")},
        {"listFiles at the root", "GET", "/file", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listFiles(d, QString(), projectDir, {})); },
         "/file?path=", std::nullopt},
        {"readFileContent", "GET", "/file/content", R"({"type":"text","content":"x"})",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::readFileContent(d, QString::fromUtf8("src/a b+c.txt"), projectDir, {})); },
         "/file/content?path=src%2Fa%20b%2Bc.txt", std::nullopt},
        {"listSessions without a directory", "GET", "/session", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listSessions(d, std::nullopt, 20, {})); },
         "/session?limit=20", std::nullopt, false},
        {"listSessions with an empty directory", "GET", "/session", "[]",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listSessions(d, QString(), 5, {})); },
         "/session?limit=5", std::nullopt, false},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per row, so requests() holds only this row's call.
        TestEngineServer engine;
        engine.answerJson(c.method, c.path, 200, c.answer);
        ASSERT_NO_THROW(awaitTask(c.call(engine.descriptor())));
        ASSERT_EQ(engine.requests().size(), 1);
        const auto request = engine.lastRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("authorization"), engine.authHeader());
        // Compressed answers are refused, so each case expects the identity encoding.
        EXPECT_EQ(request.header("accept-encoding"), "identity");
        EXPECT_EQ(request.hasHeader(SidecarAPI::directoryHeader), c.directoryHeader);
        if (c.directoryHeader) {
            EXPECT_EQ(request.header(SidecarAPI::directoryHeader), projectDir.toUtf8());
        }
        EXPECT_EQ(request.hasHeader("content-type"), c.body.has_value());
        if (c.body) {
            EXPECT_EQ(request.header("content-type"), "application/json");
            EXPECT_EQ(bodyObject(request.body), bodyObject(*c.body));
        } else {
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

TEST_F(SidecarAPITest, CreateSessionSendsTheTwoBytesOfAnEmptyObjectAndDecodesTheSession)
{
    TestEngineServer engine;
    engine.answerJson("POST", "/session", 200,
                      R"({"id":"ses_9","title":"New session","directory":"/work/project","time":{"created":1,"updated":2}})");
    const OCSession session = awaitTask(SidecarAPI::createSession(engine.descriptor(), projectDir, {}));
    EXPECT_EQ(session.id, QStringLiteral("ses_9"));
    EXPECT_EQ(session.directory, projectDir);
    // Compared as raw bytes, not as JSON: the body must be exactly the two bytes of "{}".
    EXPECT_EQ(engine.lastRequest().body, QByteArray("{}"));
}

TEST_F(SidecarAPITest, ResultsDecodeIntoTheEngineRecords)
{
    TestEngineServer engine;
    engine.answerJson("GET", "/session/status", 200, R"({"ses_1":{"type":"busy"},"ses_2":{"type":"retry","attempt":2,"message":"slow"}})");
    engine.answerJson("GET", "/file", 200, R"([{"name":"src","path":"src/","absolute":"/p/src","type":"directory","ignored":false}])");
    const auto statuses = awaitTask(SidecarAPI::listSessionStatuses(engine.descriptor(), projectDir, {}));
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.at(QStringLiteral("ses_1")).type, QStringLiteral("busy"));
    EXPECT_EQ(statuses.at(QStringLiteral("ses_2")).attempt, 2);
    const auto files = awaitTask(SidecarAPI::listFiles(engine.descriptor(), QString(), projectDir, {}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].isDirectory());

    // An element without an id fails as json::DecodingError, not as a SidecarAPIError.
    engine.answerJson("GET", "/session", 200, R"([{"title":"no id"}])");
    EXPECT_THROW(awaitTask(SidecarAPI::listSessions(engine.descriptor(), projectDir, 20, {})), json::DecodingError);
}

TEST_F(SidecarAPITest, PromptWithImageOfficeDocumentAndTextFile)
{
    QTemporaryDir dir;
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);
    writeFile(dir.filePath(QStringLiteral("shot.png")), png);
    writeFile(dir.filePath(QStringLiteral("budget.xlsx")), "PK-office");
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "plain notes");
    TestEngineServer engine;
    engine.answer("POST", "/session/ses_1/prompt_async", TestHttpServer::text(204, ""));

    awaitTask(SidecarAPI::sendPromptAsync(engine.descriptor(), QStringLiteral("ses_1"), QStringLiteral("Summarise these"),
                                          {attachment(dir.filePath(QStringLiteral("shot.png"))),
                                           attachment(dir.filePath(QStringLiteral("budget.xlsx"))),
                                           attachment(dir.filePath(QStringLiteral("notes.txt")))},
                                          projectDir, OpenCodePromptModel::defaultCoding(), {}));

    const auto request = engine.lastRequest();
    EXPECT_EQ(request.target, "/session/ses_1/prompt_async");
    EXPECT_EQ(request.header("content-type"), "application/json");
    const QJsonObject body = bodyObject(request.body);
    EXPECT_EQ(body.value(QStringLiteral("agent")).toString(), QStringLiteral("build"));
    EXPECT_EQ(body.value(QStringLiteral("model")).toObject(),
              (QJsonObject{{QStringLiteral("providerID"), QStringLiteral("zai-coding-plan")},
                           {QStringLiteral("modelID"), QStringLiteral("glm-5.1")}}));
    const QJsonArray parts = body.value(QStringLiteral("parts")).toArray();
    // The image travels inline as a file part ahead of the text. The spreadsheet and the text file
    // are only named in the text.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                           {QStringLiteral("mime"), QStringLiteral("image/png")},
                           {QStringLiteral("url"), QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())},
                           {QStringLiteral("filename"), QStringLiteral("shot.png")}}));
    EXPECT_EQ(parts[1].toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                           {QStringLiteral("text"),
                            QStringLiteral("Summarise these\n\nAttached files (use python3 with openpyxl/python-docx to read):\n")
                                + dir.filePath(QStringLiteral("budget.xlsx")) + QLatin1Char('\n')
                                + dir.filePath(QStringLiteral("notes.txt"))}}));
    // Only paths travel for documents, never their contents.
    EXPECT_FALSE(request.body.contains("PK-office"));
    EXPECT_FALSE(request.body.contains("plain notes"));
}

TEST_F(SidecarAPITest, PromptBodyCases)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("report.pdf")), "%PDF-1.4");
    writeFile(dir.filePath(QStringLiteral("old.doc")), "doc");
    writeFile(dir.filePath(QStringLiteral("data.csv")), "a,b");
    const QString header = QStringLiteral("\n\nAttached files (use python3 with openpyxl/python-docx to read):\n");
    // Builds the body directly with promptRequestBody, so no server is involved.
    const auto partsOf = [](const QString& text, const std::vector<AttachedFile>& files) {
        return QJsonDocument::fromJson(SidecarAPI::promptRequestBody(text, files, OpenCodePromptModel::defaultCoding()))
            .object()
            .value(QStringLiteral("parts"))
            .toArray();
    };
    const auto textPart = [](const QString& text) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    };

    // Empty text and no files give no parts at all, not an empty text part.
    EXPECT_EQ(partsOf(QString(), {}), QJsonArray());
    EXPECT_EQ(partsOf(QStringLiteral("hi"), {}), QJsonArray{textPart(QStringLiteral("hi"))});
    // Empty text and an office document: one text part starting with the two line feeds.
    EXPECT_EQ(partsOf(QString(), {attachment(dir.filePath(QStringLiteral("old.doc")))}),
              QJsonArray{textPart(header + dir.filePath(QStringLiteral("old.doc")))});
    // A CSV is sent by path too, not dropped.
    EXPECT_EQ(partsOf(QString(), {attachment(dir.filePath(QStringLiteral("data.csv")))}),
              QJsonArray{textPart(header + dir.filePath(QStringLiteral("data.csv")))});
    // An image deleted after attaching is left out without an error; the PDF goes inline.
    const QJsonArray parts = partsOf(QStringLiteral("look"), {attachment(dir.filePath(QStringLiteral("gone.png"))),
                                                             attachment(dir.filePath(QStringLiteral("report.pdf")))});
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject().value(QStringLiteral("url")).toString(),
              QStringLiteral("data:application/pdf;base64,") + QString::fromLatin1(QByteArray("%PDF-1.4").toBase64()));
    EXPECT_EQ(parts[1].toObject(), textPart(QStringLiteral("look")));
}

TEST_F(SidecarAPITest, NonSuccessStatusesThrowHttpErrorWithTheStatus)
{
    TestEngineServer engine;
    // A 404 with a JSON body is still an HTTP error. The 204 with an empty body below counts as
    // success for the delete.
    engine.answerJson("POST", "/session/ses_gone/prompt_async", 404, R"({"name":"NotFoundError"})");
    engine.answer("DELETE", "/session/ses_1", TestHttpServer::text(204, ""));
    const SidecarAPIError error = apiErrorOf([&] {
        awaitTask(SidecarAPI::sendPromptAsync(engine.descriptor(), QStringLiteral("ses_gone"), QStringLiteral("hi"), {},
                                              projectDir, OpenCodePromptModel::defaultCoding(), {}));
    });
    EXPECT_TRUE(error.isHttpError(404));
    EXPECT_EQ(error, SidecarAPIError::httpError(404));
    EXPECT_EQ(error.description(), QStringLiteral("Sidecar returned HTTP 404"));
    EXPECT_NO_THROW(awaitTask(SidecarAPI::deleteSession(engine.descriptor(), QStringLiteral("ses_1"), projectDir, {})));

    SidecarRuntimeDescriptor wrongCredentials = engine.descriptor();
    // Credentials that do not match the server's are answered with 401.
    wrongCredentials.authHeader = QStringLiteral("Basic d3Jvbmc6d3Jvbmc=");
    EXPECT_TRUE(apiErrorOf([&] { awaitTask(SidecarAPI::listQuestions(wrongCredentials, projectDir, {})); }).isHttpError(401));
}

TEST_F(SidecarAPITest, RedirectIsNotFollowedAndTheCredentialsStayHome)
{
    TestEngineServer engine;
    TestHttpServer elsewhere;
    elsewhere.enqueue("GET", "/session", TestHttpServer::json(200, "[]"));
    // The engine redirects to a second server. The call must fail with 307 instead of following
    // it.
    engine.answer("GET", "/session", TestHttpServer::redirect(307, elsewhere.baseUrl().resolved(QUrl(QStringLiteral("session"))).toEncoded()));
    const SidecarAPIError error = apiErrorOf([&] { awaitTask(SidecarAPI::listSessions(engine.descriptor(), projectDir, 20, {})); });
    EXPECT_TRUE(error.isHttpError(307));
    // Runs pending events, so a followed request would have reached the second server before the
    // check.
    drainEventLoop();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(SidecarAPITest, IdsBecomeOnePathSegmentAndDotSegmentsAreRefused)
{
    TestEngineServer engine;
    engine.http().setFallback([](const TestHttpServer::Request&) { return TestHttpServer::json(200, "[]"); });
    // Slashes, "?", "#", "%" and space are encoded so the whole id stays one path segment. The
    // dots are not a whole segment, so they stay.
    awaitTask(SidecarAPI::loadMessages(engine.descriptor(), QStringLiteral("../a/b?c#d%e f"), projectDir, {}));
    EXPECT_EQ(engine.lastRequest().target, "/session/..%2Fa%2Fb%3Fc%23d%25e%20f/message");

    // An empty id, "." and ".." are refused as invalidIdentifier before any request is sent.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const SidecarAPIError error = apiErrorOf([&] { awaitTask(SidecarAPI::deleteSession(engine.descriptor(), id, projectDir, {})); });
        EXPECT_EQ(error.kind(), SidecarAPIError::Kind::invalidIdentifier);
        const SidecarAPIError reply = apiErrorOf([&] {
            awaitTask(SidecarAPI::replyPermission(engine.descriptor(), id, OCPermissionReply::once, projectDir, {}));
        });
        EXPECT_EQ(reply.kind(), SidecarAPIError::Kind::invalidIdentifier);
    }
    drainEventLoop();
    // Only the loadMessages request at 1026 ever reached the server.
    EXPECT_EQ(engine.requests().size(), 1);
}

TEST_F(SidecarAPITest, DirectoryHeaderIsPercentEncodedSoTheEngineReadsTheSameFolder)
{
    TestEngineServer engine;
    engine.answerJson("GET", "/session", 200, "[]");
    awaitTask(SidecarAPI::listSessions(engine.descriptor(), QStringLiteral("/home/я/my project+1/100%"), 20, {}));
    const auto request = engine.lastRequest();
    // The header keeps "/" but encodes the Cyrillic letter, space, "+" and "%". The query item
    // encodes "/" too.
    EXPECT_EQ(request.header(SidecarAPI::directoryHeader), "/home/%D1%8F/my%20project%2B1/100%25");
    EXPECT_EQ(request.target, "/session?limit=20&directory=%2Fhome%2F%D1%8F%2Fmy%20project%2B1%2F100%25");
    // Line breaks cannot smuggle in a header of their own.
    awaitTask(SidecarAPI::listSessions(engine.descriptor(), QStringLiteral("/p\r\nX-Injected: 1"), 20, {}));
    EXPECT_FALSE(engine.lastRequest().hasHeader("x-injected"));
}

TEST_F(SidecarAPITest, TransportFailureAndCancellation)
{
    SidecarRuntimeDescriptor gone;
    {
        TestEngineServer engine;
        // The server is destroyed when this block ends, so its descriptor points at a port that
        // refuses connections.
        gone = engine.descriptor();
    }
    const SidecarAPIError refused = apiErrorOf([&] { awaitTask(SidecarAPI::listSessions(gone, projectDir, 20, {})); });
    EXPECT_EQ(refused.kind(), SidecarAPIError::Kind::transport);
    EXPECT_EQ(refused.networkError(), QNetworkReply::ConnectionRefusedError);

    TestEngineServer engine;
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    engine.answer("POST", "/session", silent);
    CancellationToken token;
    auto task = SidecarAPI::createSession(engine.descriptor(), projectDir, token);
    // Waits until the request has arrived, so the cancel hits a call that is in flight.
    ASSERT_TRUE(engine.waitForRequests(1));
    token.cancel();
    // Cancelling throws CancellationError, not a SidecarAPIError, and the connection is closed
    // afterwards.
    EXPECT_THROW(awaitTask(std::move(task), 30000), CancellationError);
    EXPECT_TRUE(engine.http().waitForAllClosed());
}

TEST_F(SidecarAPITest, AnAnswerWhoseBodyBreaksOffIsATransportFailureNotAResult)
{
    struct Case {
        const char* name;
        QByteArray path;
        QByteArray partialBody;
        std::function<QCoro::Task<>(SidecarRuntimeDescriptor)> call;
    };
    const std::vector<Case> cases = {
        // Read tolerantly, a cut question list would otherwise pass for "no pending questions".
        {"listQuestions", "/question", R"([{"id":"q1","sessionID":"s1","questions":[]})",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listQuestions(d, projectDir, {})); }},
        {"listSessions", "/session", R"([{"id":"ses_1","title":"a"})",
         [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listSessions(d, projectDir, 20, {})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngineServer engine;
        engine.answer("GET", c.path, TestHttpServer::eventStream({{0, c.partialBody}}, true));
        auto task = c.call(engine.descriptor());
        // The answer has started streaming. After pending events run, the connection is dropped
        // mid-body.
        ASSERT_TRUE(waitUntil([&] { return engine.http().openStreams() == 1; }));
        drainEventLoop();
        engine.http().dropStreams();
        const SidecarAPIError error = apiErrorOf([&] { awaitTask(std::move(task)); });
        EXPECT_EQ(error.kind(), SidecarAPIError::Kind::transport);
        // Reported by Qt as a closed connection or, when Qt passed the part for whole, caught
        // as JSON that did not arrive complete.
        EXPECT_TRUE(error.networkError() == QNetworkReply::RemoteHostClosedError
                    || error.networkError() == QNetworkReply::ProtocolFailure)
            << error.networkError();
    }
}

TEST_F(SidecarAPITest, ABodyCutShortIsNeverAResultEvenUnderLoad)
{
    // Qt sometimes finishes a reply whose connection closed mid-body as a success with the part
    // that arrived. Many calls at once make that race likely: not one may read as a result,
    // least of all as "no questions".
    const QByteArray questions = R"([{"id":"q1","sessionID":"s1","questions":[]},{"id":"q2","sessionID":"s2","questions":[]}])";
    const QByteArray sessions = R"([{"id":"ses_1","title":"a"},{"id":"ses_2","title":"b"}])";
    TestHttpServer::Response declaredQuestions = TestHttpServer::json(200, questions);
    // Three ways of cutting the body short: half of a body with a declared length, a chunked body
    // stopped before its last chunk, and a session list one byte short.
    declaredQuestions.cutBodyAt = questions.size() / 2;
    TestHttpServer::Response chunkedQuestions = TestHttpServer::eventStream({{0, questions.left(questions.size() / 2)}}, false);
    chunkedQuestions.cutBeforeLastChunk = true;
    TestHttpServer::Response declaredSessions = TestHttpServer::json(200, sessions);
    declaredSessions.cutBodyAt = sessions.size() - 1;
    using Call = std::function<QCoro::Task<>(SidecarRuntimeDescriptor)>;
    const Call listQuestions = [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listQuestions(d, projectDir, {})); };
    const Call listSessions = [](SidecarRuntimeDescriptor d) { return discard(SidecarAPI::listSessions(d, projectDir, 20, {})); };
    struct Case {
        const char* name;
        QByteArray path;
        TestHttpServer::Response response;
        Call call;
    };
    const Case cases[] = {
        {"question list of declared length", "/question", declaredQuestions, listQuestions},
        {"chunked question list", "/question", chunkedQuestions, listQuestions},
        {"session list one byte short", "/session", declaredSessions, listSessions},
    };
    // 20 rounds of 10 concurrent calls, so each case makes 200 calls, and all must fail with a
    // transport error.
    constexpr int rounds = 20;
    constexpr int inFlight = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngineServer engine;
        engine.answer("GET", c.path, c.response);
        int transportFailures = 0;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::shared_ptr<std::optional<SidecarAPIError>>> errors;
            int finished = 0;
            for (int i = 0; i < inFlight; ++i) {
                auto error = std::make_shared<std::optional<SidecarAPIError>>();
                errors.push_back(error);
                // A coroutine started at once per call. It records any SidecarAPIError and always
                // counts the call as finished. Other exceptions leave the slot empty, so they
                // count against the total.
                [](QCoro::Task<> task, std::shared_ptr<std::optional<SidecarAPIError>> out, int* done) -> QCoro::Task<> {
                    try {
                        co_await std::move(task);
                    } catch (const SidecarAPIError& failure) {
                        *out = failure;
                    } catch (...) {
                    }
                    ++*done;
                }(c.call(engine.descriptor()), error, &finished);
            }
            // `finished` is a local passed by pointer, so it must still exist while every call
            // runs. This wait ensures that.
            ASSERT_TRUE(waitUntil([&] { return finished == inFlight; }, 30'000));
            for (const auto& error : errors)
                if (*error && (*error)->kind() == SidecarAPIError::Kind::transport)
                    ++transportFailures;
            // Settles the network between rounds, so one round's connections do not leak into the
            // next.
            settleNetwork();
        }
        EXPECT_EQ(transportFailures, rounds * inFlight);
    }
}

TEST_F(SidecarAPITest, AnAnswerThatIsNotJsonIsATransportFailureButTheWrongShapeIsADecodingError)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool transport;
    };
    // Text that is not JSON, an empty body and an unclosed array are transport failures with
    // ProtocolFailure. Valid JSON of the wrong shape is a json::DecodingError.
    const Case cases[] = {
        {"not JSON", "not json", true},
        {"empty", "", true},
        {"an unclosed array", "[{\"id\":\"q1\"}", true},
        {"an object", R"({"id":"q"})", false},
        {"an array of numbers", "[1,2]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngineServer engine;
        engine.answerJson("GET", "/session", 200, c.body);
        engine.answerJson("GET", "/question", 200, c.body);
        try {
            awaitTask(SidecarAPI::listSessions(engine.descriptor(), projectDir, 20, {}));
            ADD_FAILURE() << "decoded";
        } catch (const SidecarAPIError& error) {
            EXPECT_TRUE(c.transport);
            EXPECT_EQ(error.kind(), SidecarAPIError::Kind::transport);
            EXPECT_EQ(error.networkError(), QNetworkReply::ProtocolFailure);
        } catch (const json::DecodingError&) {
            EXPECT_FALSE(c.transport);
        }
        // The tolerant question list reads any JSON, but nothing that is not JSON.
        if (c.transport) {
            const SidecarAPIError error =
                apiErrorOf([&] { awaitTask(SidecarAPI::listQuestions(engine.descriptor(), projectDir, {})); });
            EXPECT_EQ(error.kind(), SidecarAPIError::Kind::transport);
        } else {
            // Valid JSON of the wrong shape gives an empty question list instead of an error.
            EXPECT_TRUE(awaitTask(SidecarAPI::listQuestions(engine.descriptor(), projectDir, {})).empty());
        }
    }
}

TEST_F(SidecarAPITest, QuestionListIsReadTolerantly)
{
    const auto parse = [](const char* body) { return SidecarAPI::parseQuestionList(json::parse(QByteArray(body))); };
    EXPECT_TRUE(parse(R"({"id":"q"})").empty());
    // One element that is not an object empties the whole list. The permission list at 1248 skips
    // such elements instead.
    EXPECT_TRUE(parse(R"([{"id":"q","sessionID":"s","questions":[]}, 3])").empty());

    // q1 is kept, with wrongly typed fields falling back to empty values. q2 (no sessionID) and q3
    // (a question that is not an object) are dropped. q4 is kept.
    const auto requests = parse(R"([
        {"id":"q1","sessionID":"s1","questions":[
            {"question":"Which?","header":"Pick","options":[{"label":"A","description":"first"},{"label":"B"}]},
            {"question":7,"multiple":true,"custom":false,"options":"none"}]},
        {"id":"q2","questions":[]},
        {"id":"q3","sessionID":"s3","questions":[1]},
        {"id":"q4","sessionID":"s4","questions":[]}
    ])");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              (OCQuestionRequest{QStringLiteral("q1"), QStringLiteral("s1"),
                                 {OCQuestion{QStringLiteral("Which?"), QStringLiteral("Pick"),
                                             {OCQuestionOption{QStringLiteral("A"), QStringLiteral("first")},
                                              OCQuestionOption{QStringLiteral("B"), QString()}},
                                             false, std::nullopt},
                                  OCQuestion{QString(), QString(), {}, true, false}}}));
    EXPECT_EQ(requests[1], (OCQuestionRequest{QStringLiteral("q4"), QStringLiteral("s4"), {}}));
}

TEST_F(SidecarAPITest, PermissionListIsReadAsTheEngineRecordsItAndSkipsDamagedElements)
{
    const auto parse = [](const QByteArray& body) { return SidecarAPI::parsePermissionList(json::parse(body)); };
    EXPECT_TRUE(parse(R"({"id":"p"})").empty());

    const auto recorded = parse(engineFixture("permissions-pending.json"));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].id, QStringLiteral("per_270c70b9d001D6AO60YO9q0eDX"));
    EXPECT_EQ(recorded[0].sessionID, QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb"));
    EXPECT_EQ(recorded[0].permission, QStringLiteral("bash"));
    EXPECT_EQ(recorded[0].displayDetail(), QStringLiteral("printf '\\033[32mhello\\033[0m\\n'; ls"));

    // One damaged element does not hide the others: a prompt left out would pass for answered.
    const auto mixed = parse(R"([3, {"id":"p1"}, {"id":"p2","sessionID":"s2","permission":"edit","patterns":["a.txt"]}])");
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0], (OCPermissionRequest{QStringLiteral("p2"), QStringLiteral("s2"), QStringLiteral("edit"),
                                             {QStringLiteral("a.txt")}, {}}));
}

} // namespace sidecar_api_tests
