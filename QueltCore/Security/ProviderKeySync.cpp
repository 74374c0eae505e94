/*
 * Holds the local side of the provider-key sync: the error type, a key check and bulk clearing
 * that touch only the keychain store, and a test value. Keychain failures here are caught and
 * turned into false results instead of being thrown.
 */
#include "ProviderKeySync.h"

#include "InMemoryKeychain.h"

ProviderKeySync::SyncError::SyncError(Kind kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
{
    // what() text is fixed here from description(), so it has to come after m_kind and m_text are
    // set.
    m_what = description().toUtf8();
}

QString ProviderKeySync::SyncError::description() const
{
    switch (m_kind) {
    case Kind::network:
        return m_text;
    case Kind::cloudNotReady:
        return QStringLiteral("Not signed in yet.");
    }
    return m_text;
}

bool ProviderKeySync::hasLocalKey(const QString& provider) const
{
    try {
        const std::optional<QString> key = store.load(provider);
        // An empty stored key counts as no key.
        return key && !key->isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

bool ProviderKeySync::clearLocalCache() const
{
    bool allCleared = true;
    for (const QString& provider : ProviderKeyLocalStore::storedProviders()) {
        try {
            store.clear(provider);
        } catch (const std::exception&) {
            // Keeps going after a failure so the other providers are still cleared; the result is
            // false if any one failed.
            allCleared = false;
        }
    }
    return allCleared;
}

ProviderKeySync ProviderKeySync::testValue()
{
    auto keychain = InMemoryKeychain::create();
    KeychainClient client = keychain->asClient();
    // Seeds a placeholder under "z-ai" so tests see one stored key; the client factory below
    // passes no access token.
    client.saveData(testPlaceholderKey.toUtf8(), ProviderKeyLocalStore::serviceName, QStringLiteral("z-ai"));
    return ProviderKeySync{ProviderKeyLocalStore{client}, [](const CloudDashboardContext& context) {
                               return CloudAPIClient(context.baseURL, std::nullopt);
                           }};
}
