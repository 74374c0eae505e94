#pragma once

#include "Async/DescribedError.h"

#include <QString>

#include <variant>

// The cloud facade's own failures. Every other failure of its operations is the cloud API
// client's, the keychain's, a decoding error of an answer, a transport error or a cancellation,
// passed on unchanged.
class CloudServiceClientError : public DescribedError {
public:
    // What could not go ahead without a server.
    enum class ServerNeededFor { catalogEntry, deployRun };
    // What the cloud answered "deleted": false for.
    enum class DeletedRecord { server, catalogEntry };

    struct PreviewDeployTimedOut {
        QString runId;
        bool operator==(const PreviewDeployTimedOut&) const = default;
    };
    struct NoServersAvailable {
        ServerNeededFor neededFor = ServerNeededFor::catalogEntry;
        bool operator==(const NoServersAvailable&) const = default;
    };
    struct NotDeleted {
        DeletedRecord record = DeletedRecord::server;
        QString id;
        bool operator==(const NotDeleted&) const = default;
    };
    using Case = std::variant<PreviewDeployTimedOut, NoServersAvailable, NotDeleted>;

    explicit CloudServiceClientError(Case value) : m_case(std::move(value)) {}

    static CloudServiceClientError previewDeployTimedOut(QString runId)
    {
        return CloudServiceClientError(PreviewDeployTimedOut{std::move(runId)});
    }
    static CloudServiceClientError noServersAvailable(ServerNeededFor neededFor)
    {
        return CloudServiceClientError(NoServersAvailable{neededFor});
    }
    static CloudServiceClientError notDeleted(DeletedRecord record, QString id)
    {
        return CloudServiceClientError(NotDeleted{record, std::move(id)});
    }

    const Case& value() const { return m_case; }

    // Fixed English text naming what failed.
    QString description() const override;

    bool operator==(const CloudServiceClientError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};
