#pragma once

#include "KeychainClient.h"

#include <QHash>

#include <memory>
#include <mutex>

// A keychain held in a dictionary, for tests and test values. Items are keyed by
// "<service>::<account>". One lock guards the dictionary; every operation holds it for its whole
// work and calls out to nothing while holding it. Clients made by asClient() keep the object alive.
class InMemoryKeychain : public std::enable_shared_from_this<InMemoryKeychain> {
public:
    static std::shared_ptr<InMemoryKeychain> create();

    KeychainClient asClient();

    // The number of items, for tests that check nothing else was written.
    qsizetype count() const;

private:
    InMemoryKeychain() = default;
    static QString itemKey(const QString& service, const QString& account);

    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_storage;
};
