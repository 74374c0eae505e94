// The live keychain on macOS: generic-password items in the user's default keychain through
// Keychain Services, matched on class, service and account only.
#ifdef __APPLE__

#include "KeychainClient.h"
#include "KeychainClientError.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

namespace {

constexpr OSStatus itemNotFound = errSecItemNotFound;

// Releases the held Core Foundation object when it leaves scope. It takes over a reference the
// caller already owns (a Create or Copy result), so it must never wrap a borrowed one.
struct CFOwned {
    CFTypeRef ref = nullptr;
    ~CFOwned()
    {
        if (ref)
            CFRelease(ref);
    }
};

void setText(CFMutableDictionaryRef query, CFStringRef key, const QString& text)
{
    // The dictionary's value callbacks retain the string, so this function's own reference can be
    // released on return.
    CFOwned value{text.toCFString()};
    CFDictionarySetValue(query, key, value.ref);
}

} // namespace

// The base query the other two build on: class, service and account, the only fields an item is
// matched on. The caller owns the returned dictionary.
CFMutableDictionaryRef KeychainClient::deleteQuery(const QString& service, const QString& account)
{
    CFMutableDictionaryRef query = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(query, kSecClass, kSecClassGenericPassword);
    setText(query, kSecAttrService, service);
    setText(query, kSecAttrAccount, account);
    return query;
}

CFMutableDictionaryRef KeychainClient::loadQuery(const QString& service, const QString& account)
{
    // Adds return-data with a limit of one to the match query, so a successful search hands back a
    // single CFData.
    CFMutableDictionaryRef query = deleteQuery(service, account);
    CFDictionarySetValue(query, kSecReturnData, kCFBooleanTrue);
    CFDictionarySetValue(query, kSecMatchLimit, kSecMatchLimitOne);
    // Never show a prompt: an item that would need one reads as absent.
    CFDictionarySetValue(query, kSecUseAuthenticationUI, kSecUseAuthenticationUISkip);
    return query;
}

CFMutableDictionaryRef KeychainClient::saveQuery(const QByteArray& data, const QString& service, const QString& account)
{
    CFMutableDictionaryRef query = deleteQuery(service, account);
    // Adds accessibility and the data for SecItemAdd. An update sets the same two attributes
    // through a separate changes dictionary instead.
    CFDictionarySetValue(query, kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock);
    CFOwned value{data.toCFData()};
    CFDictionarySetValue(query, kSecValueData, value.ref);
    return query;
}

namespace {

std::optional<QByteArray> load(const QString& service, const QString& account)
{
    CFOwned query{KeychainClient::loadQuery(service, account)};
    CFTypeRef result = nullptr;
    const OSStatus status = SecItemCopyMatching(static_cast<CFDictionaryRef>(query.ref), &result);
    // Owned whatever the status, since result may be set or left null; the wrapper skips null.
    CFOwned owned{result};
    if (status == errSecSuccess) {
        // A success that returns no CFData reads as absent rather than failing.
        if (result && CFGetTypeID(result) == CFDataGetTypeID())
            return QByteArray::fromCFData(static_cast<CFDataRef>(result));
        return std::nullopt;
    }
    // Statuses such as not found or interaction not allowed become nothing; any other status
    // throws.
    if (KeychainClient::isUnavailableLoadStatus(status))
        return std::nullopt;
    throw KeychainClientError(status);
}

void save(const QByteArray& data, const QString& service, const QString& account)
{
    // Update in place first: a failed update leaves the earlier secret intact, where deleting
    // before adding would lose it when the add fails.
    CFOwned match{KeychainClient::deleteQuery(service, account)};
    CFMutableDictionaryRef changes = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks);
    CFOwned ownedChanges{changes};
    CFDictionarySetValue(changes, kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock);
    CFOwned value{data.toCFData()};
    CFDictionarySetValue(changes, kSecValueData, value.ref);
    // The base query is the match, so this changes the data and accessibility of the item with
    // this service and account.
    OSStatus status = SecItemUpdate(static_cast<CFDictionaryRef>(match.ref), changes);
    // Only a missing item falls back to adding. Any other update failure is thrown without trying
    // to add.
    if (status == itemNotFound) {
        CFOwned add{KeychainClient::saveQuery(data, service, account)};
        status = SecItemAdd(static_cast<CFDictionaryRef>(add.ref), nullptr);
    }
    if (status != errSecSuccess)
        throw KeychainClientError(status);
}

void deleteItem(const QString& service, const QString& account)
{
    CFOwned query{KeychainClient::deleteQuery(service, account)};
    const OSStatus status = SecItemDelete(static_cast<CFDictionaryRef>(query.ref));
    // Not found counts as success, so deleting twice is harmless.
    if (status != errSecSuccess && status != itemNotFound)
        throw KeychainClientError(status);
}

} // namespace

KeychainClient KeychainClient::live()
{
    return KeychainClient{load, save, deleteItem};
}

QString keychainStatus::message(qint32 status)
{
    // Returns an owned string or null. Null gives the empty text, which description() then
    // replaces with the wording that shows only the status.
    CFOwned message{SecCopyErrorMessageString(status, nullptr)};
    if (!message.ref)
        return {};
    return QString::fromCFString(static_cast<CFStringRef>(message.ref));
}

#endif
