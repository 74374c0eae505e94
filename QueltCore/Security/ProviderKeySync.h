#pragma once

#include "Async/DescribedError.h"
#include "ProviderKeyLocalStore.h"

#include "Models/Cloud/CloudDashboard.h"
#include "Networking/CloudAPIClient.h"
#include "Async/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>

// The provider keys as the app uses them: the keychain side and, with the cloud client, their
// restore from the user's cloud account.
struct ProviderKeySync {
    using ClientFactory = std::function<CloudAPIClient(const CloudDashboardContext&)>;

    ProviderKeyLocalStore store;
    // Makes the cloud client for one operation. Holds no state, so any thread may call it.
    ClientFactory clientFactory = defaultClientFactory();

    // The context's base URL and access token (absent stays absent), the shared network manager.
    static ClientFactory defaultClientFactory();

    class SyncError : public DescribedError {
    public:
        enum class Kind { network, cloudNotReady };

        static SyncError network(QString message) { return SyncError(Kind::network, std::move(message)); }
        static SyncError cloudNotReady() { return SyncError(Kind::cloudNotReady, {}); }

        Kind kind() const { return m_kind; }
        // network: the cloud failure's own description; cloudNotReady: "Not signed in yet."
        QString description() const;
        const char* what() const noexcept override { return m_what.constData(); }
        bool operator==(const SyncError& other) const { return m_kind == other.m_kind && m_text == other.m_text; }

    private:
        SyncError(Kind kind, QString text);
        Kind m_kind;
        QString m_text;
        QByteArray m_what;
    };

    // The same as the store's load/save/clear. Throw KeychainClientError.
    void saveLocal(const QString& provider, const QString& key) const { store.save(provider, key); }
    void clearLocal(const QString& provider) const { store.clear(provider); }

    // The four engine keys; never throws.
    SidecarInstructionsConfig::ProviderKeys loadAllLocal() const { return store.loadAll(); }

    // True when the provider has a non-empty UTF-8 key (a key of spaces counts); a failed read,
    // no item, broken bytes and the empty key all give false. Never throws.
    bool hasLocalKey(const QString& provider) const;

    // At sign-out: deletes every provider key the app may have stored (the engine's four and the
    // onboarding "openai" key), going on past a failed delete so one stuck item does not leave the
    // others behind. Never throws; false when any delete failed.
    bool clearLocalCache() const;

    // ---- with the cloud ------------------------------------------------------------------------
    // A failure of the cloud call becomes SyncError::network with the failure's own description;
    // a keychain failure afterwards is thrown as the KeychainClientError it is; cancellation is
    // thrown as CancellationError. Each copies the sync, so a temporary may start them.

    // Restores the user's keys from the cloud: every non-empty revealed key is written to the
    // keychain under its provider id (a provider listed twice: the later entry wins); empty keys and
    // providers the cloud does not list leave the local items as they are. Gives every revealed
    // entry, empty ones included.
    QCoro::Task<std::map<QString, QString>> pull(CloudDashboardContext context, CancellationToken token) const;
    // Stores the key in the cloud, then locally; nothing is written locally when the cloud refuses.
    QCoro::Task<> save(QString provider, QString key, CloudDashboardContext context,
                       CancellationToken token) const;
    // Removes the key in the cloud, then locally; the local item stays when the cloud refuses.
    QCoro::Task<> clear(QString provider, CloudDashboardContext context, CancellationToken token) const;

    // A sync over an in-memory keychain holding one placeholder "z-ai" key, for tests. Its clients
    // carry no access token.
    static ProviderKeySync testValue();
    static inline const QString testPlaceholderKey = QStringLiteral("test-zai-key");
};
