/*
 * Tests hand client() to the code under test, and each listFiles or readFileContent request
 * becomes a Call recorded in calls; the returned task then waits on that Call's event. Without
 * hold, the event is set inside the request, so the task finishes as soon as it is awaited. With
 * hold, the test inspects listings() or reads() and later finishes calls with answer or answerAll.
 * Folders, files and failStatus are read when a call is answered, not when it is made. The
 * client's callbacks capture this, so the FakeFiles must outlive the client and every task it
 * started.
 */
#pragma once

// A file API for the project browser's tests: it answers from folders and files the test sets,
// at once or, while `hold` is set, only when the test says so (to finish loads out of order).

#include "Async/AsyncEvent.h"
#include "Files/FilesClient.h"
#include "Sidecar/SidecarAPIError.h"

#include <QUrl>

#include <map>
#include <memory>
#include <vector>

namespace filestest {

// Shared by FakeFiles::calls and the waiting task, so a held request can still be answered after
// the client has returned its task.
struct Call {
    bool listing = true;
    QString path;
    // Recorded for assertions only: answer looks folders and files up by path alone.
    std::optional<QString> directory;
    AsyncEvent answered;
    std::vector<OCFileNode> nodes;
    OCFileContent content;
    // Once the event is set, a value here makes the waiting task throw an HTTP error with it
    // instead of returning nodes or content.
    std::optional<int> failStatus;
};

inline QCoro::Task<std::vector<OCFileNode>> awaitListing(std::shared_ptr<Call> call)
{
    co_await call->answered;
    if (call->failStatus)
        throw SidecarAPIError::httpError(*call->failStatus);
    std::vector<OCFileNode> nodes = call->nodes;
    co_return nodes;
}

inline QCoro::Task<OCFileContent> awaitContent(std::shared_ptr<Call> call)
{
    co_await call->answered;
    if (call->failStatus)
        throw SidecarAPIError::httpError(*call->failStatus);
    OCFileContent content = call->content;
    co_return content;
}

struct FakeFiles {
    std::map<QString, std::vector<OCFileNode>> folders; // by requested path
    std::map<QString, OCFileContent> files;              // by requested path
    std::optional<int> failStatus;                       // every call fails with it
    bool hold = false;
    std::vector<std::shared_ptr<Call>> calls;
    QStringList shownInFileManager;

    // Finishes a held call with what the folders and files say now.
    void answer(const std::shared_ptr<Call>& call)
    {
        // The shared failure is copied first. A missing folder then overwrites it with 404, while
        // a found folder keeps it, so that listing still fails.
        call->failStatus = failStatus;
        if (call->listing) {
            const auto found = folders.find(call->path);
            if (found == folders.end())
                call->failStatus = 404;
            else
                call->nodes = found->second;
        } else {
            const auto found = files.find(call->path);
            // A missing file is not an error: it reads as empty text of type "text".
            call->content = found == files.end() ? OCFileContent{QStringLiteral("text"), QString()} : found->second;
        }
        // Set last, so the waiting task sees the final nodes, content and status.
        call->answered.set();
    }
    void answerAll()
    {
        // Answers pending calls in the order they started; calls already answered keep their
        // result.
        for (const auto& call : calls)
            if (!call->answered.isSet())
                answer(call);
    }
    std::vector<std::shared_ptr<Call>> listings() const
    {
        std::vector<std::shared_ptr<Call>> out;
        for (const auto& call : calls)
            if (call->listing)
                out.push_back(call);
        return out;
    }
    std::vector<std::shared_ptr<Call>> reads() const
    {
        std::vector<std::shared_ptr<Call>> out;
        for (const auto& call : calls)
            if (!call->listing)
                out.push_back(call);
        return out;
    }

    FilesClient client()
    {
        FilesClient client;
        client.listFiles = [this](SidecarRuntimeDescriptor, QString path, std::optional<QString> directory,
                                  CancellationToken) { return awaitListing(start(true, path, directory)); };
        client.readFileContent = [this](SidecarRuntimeDescriptor, QString path, std::optional<QString> directory,
                                        CancellationToken) { return awaitContent(start(false, path, directory)); };
        client.showInFileManager = [this](const QString& path) { shownInFileManager << path; };
        return client;
    }

private:
    std::shared_ptr<Call> start(bool listing, const QString& path, const std::optional<QString>& directory)
    {
        auto call = std::make_shared<Call>();
        call->listing = listing;
        call->path = path;
        call->directory = directory;
        calls.push_back(call);
        if (!hold)
            answer(call);
        return call;
    }
};

inline OCFileNode file(const QString& path, std::optional<qint64> size = std::nullopt)
{
    return OCFileNode{path, QStringLiteral("file"), size};
}

inline OCFileNode directory(const QString& path)
{
    return OCFileNode{path, QStringLiteral("directory"), std::nullopt};
}

inline SidecarRuntimeDescriptor engineAt(int port)
{
    SidecarRuntimeDescriptor descriptor;
    descriptor.hostname = QStringLiteral("127.0.0.1");
    descriptor.port = port;
    descriptor.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    descriptor.authHeader = QStringLiteral("Basic dGVzdA==");
    return descriptor;
}

} // namespace filestest
