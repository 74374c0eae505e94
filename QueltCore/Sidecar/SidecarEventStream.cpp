#include "SidecarEventStream.h"

namespace {

struct ParsingRun {
    AsyncStream<ServerSentEvent> input;
};

QCoro::Task<> parseEvents(std::shared_ptr<ParsingRun> run, AsyncStream<SidecarEvent>::Continuation out)
{
    std::exception_ptr failure;
    try {
        while (auto event = co_await run->input.next()) {
            // Handed over, so a large line is released as soon as its JSON is read.
            if (auto parsed = SidecarEvent::parse(std::move(event->data)))
                out.yield(std::move(*parsed));
            // Takes no more from the reader until the consumer catches up.
            co_await out.room();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    out.finish(failure);
}

} // namespace

QNetworkRequest SidecarEventStream::request(const SidecarRuntimeDescriptor& descriptor)
{
    QUrl url = descriptor.baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("global/event"));
    QNetworkRequest request(url);
    request.setTransferTimeout(0); // the stream stays open for the whole run
    // A redirect would carry the Basic credentials to whatever origin it names.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", descriptor.authHeader.toUtf8());
    return request;
}

SidecarEventStream SidecarEventStream::live(EventStreamClient reader)
{
    return SidecarEventStream{[reader](SidecarRuntimeDescriptor descriptor, CancellationToken token) {
        auto [output, out] = AsyncStream<SidecarEvent>::make(token, eventStreamCapacity);
        auto run = std::make_shared<ParsingRun>();
        run->input = reader.stream(request(descriptor), token);
        std::weak_ptr<ParsingRun> weak = run;
        out.onTermination([weak] {
            if (const auto r = weak.lock())
                r->input.cancel();
        });
        parseEvents(run, out);
        return std::move(output);
    }};
}
