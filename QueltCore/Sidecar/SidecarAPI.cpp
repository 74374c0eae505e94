/*
 * Wraps the engine's local HTTP API as coroutines, one per endpoint. Each endpoint fills a Call
 * with its method, escaped path segments, query items, optional JSON body and timeout. perform
 * builds a request from it on the shared network manager, adding the descriptor's Authorization
 * header and an optional directory header. It returns only the body of a complete 2xx answer and
 * throws SidecarAPIError otherwise. Bodies are then decoded into model types, on a worker thread
 * for message lists; a body that is not JSON counts as a transport failure.
 */
#include "SidecarAPI.h"

#include "Async/OffThread.h"
#include "Models/Json.h"
#include "Networking/NetworkSession.h"

#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <utility>

namespace SidecarAPI {

namespace {

// Transfer timeouts in milliseconds: 200 s for session creation, 45 s for prompts and 60 s for
// every other call.
constexpr int defaultTimeoutMs = 60'000;
constexpr int createSessionTimeoutMs = 200'000;
constexpr int promptTimeoutMs = 45'000;

// An id from outside becomes exactly one path segment: "/", "?", "#" and "%" are escaped, and the
// segments that would move up or stay in place are refused.
QByteArray pathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1StringView(".") || id == QLatin1StringView(".."))
        throw SidecarAPIError::invalidIdentifier();
    // The throw comes before any request is built, so a rejected id never reaches the network.
    // Everything except unreserved characters is escaped, so "a/b" becomes "a%2Fb".
    return QUrl::toPercentEncoding(id);
}

QByteArray queryItem(const QByteArray& name, const QString& value)
{
    // Fully escaped: the engine reads "+" in a query as a space, so it must travel as %2B.
    return name + '=' + QUrl::toPercentEncoding(value);
}

// The engine percent-decodes this header: raw UTF-8 would arrive as Latin-1 mojibake (a folder
// named "проект" becomes another folder), and a "%" in a name would be misread. Escaping also keeps
// line breaks out of the header.
QByteArray directoryHeaderValue(const QString& directory)
{
    // "/" stays literal while everything else outside the unreserved set is escaped, so "/tmp/my
    // dir" becomes "/tmp/my%20dir".
    return QUrl::toPercentEncoding(directory, "/");
}

bool hasDirectory(const std::optional<QString>& directory)
{
    // An empty directory is treated as absent: no header is sent and no query item is added.
    return directory && !directory->isEmpty();
}

struct Call {
    QByteArray method = "GET";
    QList<QByteArray> segments; // already escaped
    QList<QByteArray> query;    // "name=value", already escaped, in order
    std::optional<QByteArray> body;
    int timeoutMs = defaultTimeoutMs;
};

QUrl urlFor(const QUrl& baseURL, const Call& call)
{
    QUrl url = baseURL;
    QByteArray path = baseURL.path(QUrl::FullyEncoded).toUtf8();
    if (!path.endsWith('/'))
        path += '/';
    path += call.segments.join('/');
    url.setPath(QString::fromLatin1(path), QUrl::StrictMode);
    // The base URL's own query and fragment are always replaced or cleared, so only the call's
    // items travel.
    if (!call.query.isEmpty())
        url.setQuery(QString::fromLatin1(call.query.join('&')), QUrl::StrictMode);
    else
        url.setQuery(QString());
    url.setFragment(QString());
    // Malformed text leaves the URL invalid; this throws before anything is sent and is reported
    // like a transport failure.
    if (!url.isValid())
        throw SidecarAPIError::transport(QNetworkReply::ProtocolInvalidOperationError,
                                         QStringLiteral("Invalid engine request URL"));
    return url;
}

QNetworkRequest requestFor(const SidecarRuntimeDescriptor& descriptor, const std::optional<QString>& directory,
                           const Call& call)
{
    QNetworkRequest request(urlFor(descriptor.baseURL, call));
    request.setTransferTimeout(call.timeoutMs);
    // A redirect would carry the Basic credentials to whatever origin it names.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", descriptor.authHeader.toUtf8());
    // Compression buys nothing on loopback, and Qt refuses to inflate a highly compressible body
    // of more than 10 MB (a large log or data file would never arrive).
    request.setRawHeader("Accept-Encoding", "identity");
    if (hasDirectory(directory))
        request.setRawHeader(directoryHeader, directoryHeaderValue(*directory));
    // Only calls with a body declare JSON; GET and bodiless DELETE or POST requests send no
    // content type.
    if (call.body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

// Sends one call and gives the body of a 2xx answer.
QCoro::Task<QByteArray> perform(SidecarRuntimeDescriptor descriptor, std::optional<QString> directory, Call call,
                                CancellationToken token)
{
    // An already cancelled token fails before any request exists.
    token.throwIfCancelled();
    const QNetworkRequest request = requestFor(descriptor, directory, call);
    QNetworkAccessManager& manager = sharedNetworkManager();
    // GET goes through get(); every other method uses sendCustomRequest, with the body when one is
    // set.
    QNetworkReply* reply = call.method == "GET" ? manager.get(request)
                           : call.body          ? manager.sendCustomRequest(request, call.method, *call.body)
                                                : manager.sendCustomRequest(request, call.method);
    const HttpResponse response = co_await awaitResponse(reply, token);
    // A connection failure is checked first, then the status, then truncation, so a non-2xx answer
    // reports its status even when its body was cut short.
    if (response.isTransportFailure())
        throw SidecarAPIError::transport(response.error, response.errorString);
    if (response.status < 200 || response.status > 299)
        throw SidecarAPIError::httpError(response.status);
    // What arrived of a body that broke off is not the engine's whole answer.
    if (response.isIncomplete())
        throw SidecarAPIError::transport(response.error, response.errorString);
    co_return response.body;
}

// A body that is not JSON at all is no answer of the engine's: most likely one cut short that Qt
// passed for whole (a chunked body gives no other sign of it). JSON of the wrong shape is the
// engine's answer and fails decoding as such.
QJsonValue parsedAnswer(const QByteArray& body)
{
    try {
        return json::parse(body);
    } catch (const json::DecodingError&) {
        throw SidecarAPIError::transport(QNetworkReply::ProtocolFailure,
                                         QStringLiteral("The engine's answer is not complete JSON."));
    }
}

template <class T>
T decodeAnswer(const QByteArray& body)
{
    // JSON of the wrong shape propagates as the decoder's own error, not as a transport failure.
    return json::decodeValue<T>(parsedAnswer(body));
}

// For answers that may run to megabytes: decoded on a worker, so the main thread never waits on it.
template <class T>
QCoro::Task<T> decodeAnswerOffThread(QByteArray body, CancellationToken token)
{
    // The body moves into the worker's lambda, so the worker owns it for the whole decode.
    auto decode = [body = std::move(body)] { return decodeAnswer<T>(body); };
    T value = co_await offThread(std::move(decode));
    // Checked after the decode, so a cancellation during decoding discards the decoded value and
    // throws instead.
    token.throwIfCancelled();
    co_return value;
}

Call sessionCall(const QByteArray& method, const QString& sessionID, const char* action = nullptr)
{
    Call call;
    call.method = method;
    call.segments = {"session", pathSegment(sessionID)};
    // The action is a fixed literal appended unescaped; only the session id goes through
    // pathSegment.
    if (action)
        call.segments.append(action);
    return call;
}

} // namespace

QCoro::Task<OCSession> createSession(SidecarRuntimeDescriptor descriptor, std::optional<QString> directory,
                                     CancellationToken token)
{
    Call call;
    call.method = "POST";
    call.segments = {"session"};
    // The empty JSON object gives the POST a body and so a JSON content type.
    call.body = QByteArrayLiteral("{}");
    call.timeoutMs = createSessionTimeoutMs;
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return decodeAnswer<OCSession>(body);
}

QCoro::Task<std::vector<OCSession>> listSessions(SidecarRuntimeDescriptor descriptor, std::optional<QString> directory,
                                                 int limit, CancellationToken token)
{
    Call call;
    call.segments = {"session"};
    call.query = {queryItem("limit", QString::number(limit))};
    if (hasDirectory(directory))
        call.query.append(queryItem("directory", *directory));
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return decodeAnswer<std::vector<OCSession>>(body);
}

QCoro::Task<> deleteSession(SidecarRuntimeDescriptor descriptor, QString sessionID, std::optional<QString> directory,
                            CancellationToken token)
{
    Call call = sessionCall("DELETE", sessionID);
    co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
}

QCoro::Task<> sendPromptAsync(SidecarRuntimeDescriptor descriptor, QString sessionID, QString text,
                              std::vector<AttachedFile> files, std::optional<QString> directory,
                              OpenCodePromptModel model, CancellationToken token)
{
    Call call = sessionCall("POST", sessionID, "prompt_async");
    // A prompt body is built from the text, files and model before anything is sent.
    call.body = promptRequestBody(text, files, model);
    call.timeoutMs = promptTimeoutMs;
    co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
}

QCoro::Task<std::vector<OCMessage>> loadMessages(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                                 std::optional<QString> directory, CancellationToken token)
{
    Call call = sessionCall("GET", sessionID, "message");
    QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    // Message lists can be large, so they are decoded off the main thread and cancellation is
    // checked again afterwards.
    co_return co_await decodeAnswerOffThread<std::vector<OCMessage>>(std::move(body), token);
}

QCoro::Task<std::vector<OCMessage>> loadLatestMessages(SidecarRuntimeDescriptor descriptor, QString sessionID,
                                                       int count, std::optional<QString> directory,
                                                       CancellationToken token)
{
    Call call = sessionCall("GET", sessionID, "message");
    call.query = {queryItem("limit", QString::number(count))};
    QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return co_await decodeAnswerOffThread<std::vector<OCMessage>>(std::move(body), token);
}

QCoro::Task<std::map<QString, OCSessionStatus>> listSessionStatuses(SidecarRuntimeDescriptor descriptor,
                                                                    std::optional<QString> directory,
                                                                    CancellationToken token)
{
    Call call;
    call.segments = {"session", "status"};
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return decodeAnswer<std::map<QString, OCSessionStatus>>(body);
}

QCoro::Task<> abortSession(SidecarRuntimeDescriptor descriptor, QString sessionID, std::optional<QString> directory,
                           CancellationToken token)
{
    Call call = sessionCall("POST", sessionID, "abort");
    co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
}

QCoro::Task<std::vector<OCQuestionRequest>> listQuestions(SidecarRuntimeDescriptor descriptor,
                                                          std::optional<QString> directory, CancellationToken token)
{
    Call call;
    call.segments = {"question"};
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    // Questions are parsed from the generic JSON value; a body that is not JSON still fails as a
    // transport error.
    co_return parseQuestionList(parsedAnswer(body));
}

QCoro::Task<std::vector<OCPermissionRequest>> listPermissions(SidecarRuntimeDescriptor descriptor,
                                                              std::optional<QString> directory, CancellationToken token)
{
    Call call;
    call.segments = {"permission"};
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return parsePermissionList(parsedAnswer(body));
}

QCoro::Task<> replyQuestion(SidecarRuntimeDescriptor descriptor, QString requestID,
                            std::vector<std::vector<QString>> answers, std::optional<QString> directory,
                            CancellationToken token)
{
    Call call;
    call.method = "POST";
    call.segments = {"question", pathSegment(requestID), "reply"};
    // Each inner list holds the labels chosen for one question, so {{"a"}, {"b", "c"}} is sent as
    // {"answers":[["a"],["b","c"]]}.
    QJsonArray lists;
    for (const auto& answer : answers) {
        QJsonArray labels;
        for (const QString& label : answer)
            labels.append(label);
        lists.append(labels);
    }
    call.body = json::serialize(QJsonObject{{QStringLiteral("answers"), lists}});
    co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
}

QCoro::Task<> replyPermission(SidecarRuntimeDescriptor descriptor, QString requestID, OCPermissionReply reply,
                              std::optional<QString> directory, CancellationToken token)
{
    Call call;
    call.method = "POST";
    call.segments = {"permission", pathSegment(requestID), "reply"};
    // The reply enum goes out as its JSON string form under "reply".
    call.body = json::serialize(QJsonObject{{QStringLiteral("reply"), json::toString(reply)}});
    co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
}

QCoro::Task<std::vector<OCFileNode>> listFiles(SidecarRuntimeDescriptor descriptor, QString path,
                                               std::optional<QString> directory, CancellationToken token)
{
    Call call;
    call.segments = {"file"};
    // The path goes fully escaped in the query, and the answer is decoded on the calling thread.
    call.query = {queryItem("path", path)};
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return decodeAnswer<std::vector<OCFileNode>>(body);
}

QCoro::Task<OCFileContent> readFileContent(SidecarRuntimeDescriptor descriptor, QString path,
                                           std::optional<QString> directory, CancellationToken token)
{
    Call call;
    call.segments = {"file", "content"};
    call.query = {queryItem("path", path)};
    const QByteArray body = co_await perform(std::move(descriptor), std::move(directory), std::move(call), token);
    co_return decodeAnswer<OCFileContent>(body);
}

} // namespace SidecarAPI
