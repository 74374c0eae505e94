#pragma once

// The reducer against the test cloud over real HTTP: the live cloud facade pointed at a
// TestCloudServer through its environment, sign-ins stored in an in-memory keychain, provider keys
// in the app harness's own in-memory keychain, and the store on a test clock.

#include "AppFeatureTestSupport.h"

#include "Networking/CloudServiceTestSupport.h"
#include "AppFeatureTestStore.h"

#include "Async/Clock.h"

#include <memory>

using CloudTestStore = AppFeatureTestStore;

struct CloudReducerHarness {
    AppFeatureHarness app;
    cloud_service_test::Harness cloud;
    TestClock clock;
    // How often the engine was asked to stop.
    std::shared_ptr<int> engineStops = std::make_shared<int>(0);

    CloudReducerHarness()
    {
        cloud.environment[QStringLiteral("QUELT_CLOUD_BASE_URL")] = cloud.cloud.baseUrl().toString();
    }

    AppFeature::Reducer reducer()
    {
        AppFeature::Reducer reducer = app.reducer();
        reducer.cloudServiceClient = CloudServiceClient::live(cloud.deps());
        reducer.sidecarClient.stop = [stops = engineStops]() -> QCoro::Task<> {
            ++*stops;
            co_return;
        };
        return reducer;
    }

    std::unique_ptr<CloudTestStore> store(AppFeature::State state)
    {
        return std::make_unique<CloudTestStore>(std::move(state), reducer(), clock.clock());
    }

    // The context a sign-in to the test cloud leaves in the state.
    CloudDashboardContext signedInContext(const QString& userId = QStringLiteral("u-1")) const
    {
        CloudDashboardContext context;
        context.baseURL = cloud.cloud.baseUrl();
        context.userID = userId;
        context.accessToken = QStringLiteral("access-") + userId;
        context.bootstrapProvider = CloudAuthProvider::password;
        context.tier = BillingTier::pro;
        return context;
    }

    // A provider key as the app stores it.
    void storeProviderKey(const QString& provider, const QString& key)
    {
        app.keychain->asClient().saveData(key.toUtf8(), ProviderKeyLocalStore::serviceName, provider);
    }
    std::optional<QByteArray> providerKey(const QString& provider)
    {
        return app.keychain->asClient().loadData(ProviderKeyLocalStore::serviceName, provider);
    }
};

// Runs the event loop until the store's effects have all ended (or the bound is reached).
inline bool waitForEffects(CloudTestStore& store, int timeoutMs = 20'000)
{
    return store.runUntil([&] { return store.runningEffects() == 0; }, timeoutMs);
}
