#pragma once

// The cloud facade against the test cloud and an in-memory keychain, on a fixed clock and a given
// environment: nothing here touches the user's keyring or the process environment.

#include "AsyncTestHelpers.h"
#include "CloudAPITestSupport.h"
#include "Networking/CloudServiceClient+Session.h"
#include "Networking/CloudServiceClient.h"
#include "Security/InMemoryKeychain.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace cloud_service_test {

inline QDateTime utcSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// Recorded answers of the cloud.
inline QByteArray sessionJson(const QString& userId, const QString& provider, const QString& accessToken,
                              qint64 accessTtl = 3600, qint64 refreshTtl = 86400)
{
    QJsonObject session{
        {"sessionId", "sess-" + userId}, {"userId", userId}, {"provider", provider},
        {"accessToken", accessToken}, {"refreshToken", "refresh-" + userId},
        {"accessTokenTtlSeconds", accessTtl}, {"refreshTokenTtlSeconds", refreshTtl},
        {"issuedAt", "2026-05-01T10:00:00.000Z"},
    };
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

inline QByteArray profileJson(const QString& userId)
{
    QJsonObject profile{
        {"userId", userId}, {"providers", QJsonArray{"password"}}, {"primaryEmail", "a@b.c"},
        {"role", "user"}, {"status", "active"},
        {"createdAt", "2026-01-01T00:00:00Z"}, {"updatedAt", "2026-01-02T00:00:00Z"},
    };
    return QJsonDocument(profile).toJson(QJsonDocument::Compact);
}

inline QByteArray healthJson()
{
    return R"({"ok":true,"service":"quelt-cloud","phases":["auth"]})";
}

inline QByteArray plansJson()
{
    return "{\"plans\":["
           + json::encode(PlanDefinition{BillingTier::pro, QStringLiteral("Pro"), 29, 20'000'000, std::nullopt, true,
                                         PlanModelAccess::zaiPro, 0.8, 1})
           + "]}";
}

inline QByteArray usageJson(const QString& userId)
{
    UsageEnvelope usage;
    usage.summary.userId = userId;
    usage.summary.totalTokens = 42;
    return json::encode(usage);
}

inline QByteArray catalogJson()
{
    return json::encode(CatalogEnvelope{});
}

inline QByteArray cabinetJson(const QString& userId)
{
    CabinetSnapshot cabinet;
    cabinet.userId = userId;
    cabinet.usage.summary.userId = userId;
    return json::encode(cabinet);
}

inline QJsonObject serverObject(const QString& id)
{
    return QJsonObject{{"id", id}, {"name", "n-" + id}, {"provider", "hetzner"}, {"region", "hel1"},
                       {"ipAddress", "10.0.0.9"}, {"sshUser", "deploy"}, {"sshPort", 22}};
}

inline QByteArray serversJson(const QStringList& ids)
{
    QJsonArray servers;
    for (const QString& id : ids)
        servers.append(serverObject(id));
    return QJsonDocument(QJsonObject{{"servers", servers}}).toJson(QJsonDocument::Compact);
}

inline QByteArray subscriptionJson(const QString& userId, const QString& tier)
{
    return QJsonDocument(QJsonObject{{"userId", userId}, {"tier", tier}, {"status", "active"}, {"provider", "yookassa"}})
        .toJson(QJsonDocument::Compact);
}

// The seven dashboard requests of a user, as sent (paths under the cloud's base).
inline QList<QByteArray> dashboardPaths(const QByteArray& userId)
{
    return {"health", "v1/plans", "v1/usage/" + userId, "v1/billing/subscriptions/" + userId,
            "v1/catalog/" + userId, "v1/deploy/servers", "v1/cabinet/" + userId};
}

struct Harness {
    TestCloudServer cloud;
    std::shared_ptr<InMemoryKeychain> memory = InMemoryKeychain::create();
    KeychainClient keychain = memory->asClient();
    QDateTime now = utcSeconds(1'777'001'242);
    CloudServiceConfigurationFactory::Environment environment;

    ~Harness() { settleNetwork(); }

    CloudServiceClient::Dependencies deps()
    {
        CloudServiceClient::Dependencies d;
        d.keychain = keychain;
        d.now = [this] { return now; };
        d.processInfo = [this] { return CloudServiceConfigurationFactory::ProcessInfo{environment}; };
        d.eventStream = EventStreamClient::live();
        return d;
    }
    CloudServiceClient client() { return CloudServiceClient::live(deps()); }
    AuthSessionStore store() const
    {
        return AuthSessionStore{AuthSessionStore::primaryService, AuthSessionStore::primaryAccount, keychain};
    }

    CloudDashboardContext context(const QString& userId = QStringLiteral("u1"),
                                  std::optional<QString> token = QStringLiteral("tok"))
    {
        CloudDashboardContext c;
        c.baseURL = cloud.baseUrl();
        c.userID = userId;
        c.accessToken = std::move(token);
        c.bootstrapProvider = CloudAuthProvider::github;
        c.tier = BillingTier::pro;
        return c;
    }

    // A token set that stays usable at `now`.
    CloudTokenSet storedSet(const QString& userId, const QString& accessToken) const
    {
        return CloudTokenSet{userId, QStringLiteral("password"), accessToken, QStringLiteral("refresh"),
                             now.addDays(-1), now.addSecs(-60), now.addDays(30)};
    }

    // Answers every dashboard request of `userId`; the subscription with `tier`, or 404 when empty.
    void scriptDashboard(const QString& userId, const QString& subscriptionTier = {})
    {
        const QByteArray user = userId.toUtf8();
        cloud.respond("GET", "health", healthJson());
        cloud.respond("GET", "v1/plans", plansJson());
        cloud.respond("GET", "v1/usage/" + user, usageJson(userId));
        if (subscriptionTier.isEmpty())
            cloud.fail("GET", "v1/billing/subscriptions/" + user, 404, "not_found");
        else
            cloud.respond("GET", "v1/billing/subscriptions/" + user, subscriptionJson(userId, subscriptionTier));
        cloud.respond("GET", "v1/catalog/" + user, catalogJson());
        cloud.respond("GET", "v1/deploy/servers", serversJson({QStringLiteral("srv-a")}));
        cloud.respond("GET", "v1/cabinet/" + user, cabinetJson(userId));
    }

    // Every connection that carried a request has closed (the cloud closes each after its answer,
    // so one still open is a request the client left running). Connections the client opened
    // without sending anything on them are not counted: Qt may open one for a queued request in
    // the moment before that request is aborted, and keeps it idle in its pool.
    bool waitForRequestConnectionsClosed(int timeoutMs = 10'000)
    {
        return waitUntil([this] { return cloud.closedConnections() >= cloud.requests().size(); }, timeoutMs);
    }

    // The requests whose path (under the base) is `path`.
    QList<TestCloudServer::Request> requestsTo(const QByteArray& path) const
    {
        QList<TestCloudServer::Request> found;
        for (const auto& request : cloud.requests())
            if (request.path == cloud.fullPath(path))
                found << request;
        return found;
    }
};

} // namespace cloud_service_test
