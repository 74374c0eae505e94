#pragma once

#include "KeychainClient.h"
#include "ProviderKeys.h"

#include <QStringList>

#include <map>
#include <optional>

// The provider keys in the keychain: one item per provider under the service
// "is.dorvane.code.providerKeys", the provider id as account, the key's UTF-8 bytes as value.
// Keys are taken byte for byte (no trimming). Provider ids are compared as exact texts.
struct ProviderKeyLocalStore {
    KeychainClient keychain;

    static inline const QString serviceName = QStringLiteral("is.dorvane.code.providerKeys");

    // The providers the engine uses, in this order: "z-ai", "gemini", "exa", "context7".
    static QStringList knownProviders();
    // Every provider whose key the app may have stored: the known four and "openai", which
    // onboarding stores but the engine does not use.
    static QStringList storedProviders();

    // The stored key, nothing when there is none or its bytes are not UTF-8; an empty item gives
    // the empty text. Throws KeychainClientError.
    std::optional<QString> load(const QString& provider) const;
    // An empty key is stored as an empty item. Throws KeychainClientError.
    void save(const QString& provider, const QString& key) const;
    // Clearing an absent key succeeds. Throws KeychainClientError.
    void clear(const QString& provider) const;

    // The four engine keys; a key that cannot be read counts as absent. Never throws.
    SidecarInstructionsConfig::ProviderKeys loadAll() const;
    // For each known provider in order: store its non-empty key, else delete its item. Entries for
    // other providers are ignored. Stops at the first failure and throws it.
    void replaceAll(const std::map<QString, QString>& keys) const;
    // Deletes the given providers' items in order; stops at the first failure and throws it.
    void clearAll(const QStringList& providers) const;
};
