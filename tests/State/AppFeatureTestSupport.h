#pragma once

#include "State/AppFeatureReducer.h"

#include "Security/InMemoryKeychain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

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
            .uuid = [this] { return countingId(++issuedIds); },
        };
    }

    // 00000000-0000-0000-0000-000000000001, …2, …: the ids a test reducer hands out, in order.
    static QUuid countingId(int n)
    {
        return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    }
};
