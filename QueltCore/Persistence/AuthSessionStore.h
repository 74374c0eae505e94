#pragma once

#include "Models/CloudTokenSet.h"
#include "Security/KeychainClient.h"

#include <optional>

// The stored token set of the signed-in cloud session: one keychain item holding the token set's
// JSON (dates as seconds since 2001). The cloud facade reads and writes the same item in the same
// form. Each call reaches the keychain; nothing is cached.
struct AuthSessionStore {
    QString service;
    QString account;
    KeychainClient keychainClient;

    // The item the cloud facade keeps the signed-in session in.
    static inline const QString primaryService = QStringLiteral("is.dorvane.code.auth");
    static inline const QString primaryAccount = QStringLiteral("primary-session");

    // Nothing when there is no item. Throws KeychainClientError, or json::DecodingError for an item
    // that does not decode; such an item is left as it is.
    std::optional<CloudTokenSet> load() const;
    // Throws KeychainClientError.
    void save(const CloudTokenSet& tokenSet) const;
    // Deleting an absent item succeeds. Throws KeychainClientError.
    void clear() const;

    // The one coding of the item, shared with the cloud facade.
    static QByteArray encode(const CloudTokenSet& tokenSet);
    static CloudTokenSet decode(const QByteArray& bytes);
};
