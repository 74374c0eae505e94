/*
 * Implements the dictionary keychain. create() puts the object behind a shared pointer, which
 * asClient() needs because shared_from_this works only on an object already owned that way. The
 * three client functions and count() each lock the one mutex, and each joins service and account
 * into a single dictionary key with itemKey.
 */
#include "InMemoryKeychain.h"

std::shared_ptr<InMemoryKeychain> InMemoryKeychain::create()
{
    return std::shared_ptr<InMemoryKeychain>(new InMemoryKeychain());
}

QString InMemoryKeychain::itemKey(const QString& service, const QString& account)
{
    return service + QStringLiteral("::") + account;
}

qsizetype InMemoryKeychain::count() const
{
    std::lock_guard guard(m_lock);
    return m_storage.size();
}

KeychainClient InMemoryKeychain::asClient()
{
    // Each lambda captures this shared pointer, so the keychain lives as long as any copy of the
    // client. Calling asClient on an object not held by a shared_ptr throws std::bad_weak_ptr.
    std::shared_ptr<InMemoryKeychain> self = shared_from_this();
    return KeychainClient{
        [self](const QString& service, const QString& account) -> std::optional<QByteArray> {
            std::lock_guard guard(self->m_lock);
            const auto it = self->m_storage.constFind(itemKey(service, account));
            if (it == self->m_storage.constEnd())
                return std::nullopt;
            // Copies the stored bytes out while the lock is still held.
            return *it;
        },
        [self](const QByteArray& value, const QString& service, const QString& account) {
            std::lock_guard guard(self->m_lock);
            // insert replaces any value under the same key, so saving twice keeps only the latest
            // bytes.
            self->m_storage.insert(itemKey(service, account), value);
        },
        [self](const QString& service, const QString& account) {
            std::lock_guard guard(self->m_lock);
            // Removing a key that is not there does nothing, which keeps the rule that deleting an
            // absent item succeeds.
            self->m_storage.remove(itemKey(service, account));
        },
    };
}
