/*
 * Keeps the cloud token set as JSON in the keychain item named by service and account, with each
 * of load, save and clear making exactly one keychain call.
 */
#include "AuthSessionStore.h"

QByteArray AuthSessionStore::encode(const CloudTokenSet& tokenSet)
{
    return json::encode(tokenSet);
}

CloudTokenSet AuthSessionStore::decode(const QByteArray& bytes)
{
    return json::decode<CloudTokenSet>(bytes);
}

std::optional<CloudTokenSet> AuthSessionStore::load() const
{
    const std::optional<QByteArray> bytes = keychainClient.loadData(service, account);
    if (!bytes)
        return std::nullopt;
    // Decoding runs only after a successful read, so a malformed item throws here and stays
    // untouched.
    return decode(*bytes);
}

void AuthSessionStore::save(const CloudTokenSet& tokenSet) const
{
    keychainClient.saveData(encode(tokenSet), service, account);
}

void AuthSessionStore::clear() const
{
    keychainClient.deleteData(service, account);
}
