// The live keychain on Linux and other systems with a Secret Service (gnome-keyring, KWallet's
// bridge, KeePassXC): libsecret's synchronous calls, which the reducer can make without
// re-entering the store. Failures carry Keychain Services' status codes so the stores above see
// one set of statuses on every platform.
#ifndef __APPLE__

#include "KeychainClient.h"
#include "KeychainClientError.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

namespace {

namespace status {
constexpr qint32 userCanceled = -128;         // errSecUserCanceled
constexpr qint32 internalComponent = -2070;   // errSecInternalComponent
constexpr qint32 notAvailable = -25291;       // errSecNotAvailable
constexpr qint32 duplicateItem = -25299;      // errSecDuplicateItem
constexpr qint32 itemNotFound = -25300;       // errSecItemNotFound
constexpr qint32 interactionNotAllowed = -25308; // errSecInteractionNotAllowed
constexpr qint32 decode = -26275;             // errSecDecode
} // namespace status

// Items are matched on this schema's name (the item class) and its two attributes, nothing else.
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = {
        "is.dorvane.code.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
    };
    return &schema;
}

qint32 statusFor(const GError* error)
{
    if (!error)
        return status::internalComponent;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return status::interactionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return status::itemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS:
            return status::duplicateItem;
        case SECRET_ERROR_PROTOCOL:
            return status::decode;
        default:
            return status::internalComponent;
        }
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return status::userCanceled;
    // No session bus, no Secret Service on it, or the service stopped answering.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return status::notAvailable;
    return status::internalComponent;
}

// Takes ownership of `error`. GLib's message is not kept: it may quote D-Bus object paths and the
// status already says what happened.
[[noreturn]] void failWith(GError* error)
{
    const qint32 code = statusFor(error);
    if (error)
        g_error_free(error);
    throw KeychainClientError(code);
}

struct ServiceRef {
    SecretService* service = nullptr;
    ~ServiceRef()
    {
        if (service)
            g_object_unref(service);
    }
};

SecretService* connectService(ServiceRef& ref)
{
    GError* error = nullptr;
    ref.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!ref.service)
        failWith(error);
    return ref.service;
}

std::optional<QByteArray> load(const QString& service, const QString& account)
{
    ServiceRef ref;
    try {
        connectService(ref);
    } catch (const KeychainClientError& error) {
        if (KeychainClient::isUnavailableLoadStatus(error.status()))
            return std::nullopt;
        throw;
    }

    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GHashTable* attributes = secret_attributes_build(genericPasswordSchema(), "service", serviceText.constData(),
                                                     "account", accountText.constData(), nullptr);
    GError* error = nullptr;
    // No SECRET_SEARCH_UNLOCK: a locked item is never unlocked behind the user's back (that would
    // raise a password prompt); it reads as no item, like Keychain Services without its UI.
    GList* items = secret_service_search_sync(ref.service, genericPasswordSchema(), attributes,
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        const qint32 code = statusFor(error);
        g_error_free(error);
        if (KeychainClient::isUnavailableLoadStatus(code))
            return std::nullopt;
        throw KeychainClientError(code);
    }

    std::optional<QByteArray> found;
    for (GList* node = items; node && !found; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item))
            continue;
        SecretValue* value = secret_item_get_secret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        found = QByteArray(bytes, qsizetype(length));
        secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

void save(const QByteArray& data, const QString& service, const QString& account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(data);
    const bool isText = !utf8.hasError();
    SecretValue* value = secret_value_new(data.constData(), gssize(data.size()),
                                          isText ? "text/plain" : "application/octet-stream");
    GError* error = nullptr;
    // The Secret Service replaces an item with the same attributes inside this one call, so a
    // failed write leaves the earlier secret in place.
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
        "service", serviceText.constData(), "account", accountText.constData(), nullptr);
    secret_value_unref(value);
    if (!stored)
        failWith(error);
}

void deleteItem(const QString& service, const QString& account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError* error = nullptr;
    // FALSE without an error means there was nothing to delete, which is success.
    secret_password_clear_sync(genericPasswordSchema(), nullptr, &error, "service", serviceText.constData(),
                               "account", accountText.constData(), nullptr);
    if (error) {
        if (statusFor(error) == status::itemNotFound) {
            g_error_free(error);
            return;
        }
        failWith(error);
    }
}

} // namespace

KeychainClient KeychainClient::live()
{
    return KeychainClient{load, save, deleteItem};
}

QString keychainStatus::message(qint32 code)
{
    switch (code) {
    case status::userCanceled:
        return QStringLiteral("User canceled the operation.");
    case status::internalComponent:
        return QStringLiteral("An internal component failed.");
    case status::notAvailable:
        return QStringLiteral("No keychain is available. You may need to restart your computer.");
    case status::duplicateItem:
        return QStringLiteral("The specified item already exists in the keychain.");
    case status::itemNotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    case status::interactionNotAllowed:
        return QStringLiteral("User interaction is not allowed.");
    case status::decode:
        return QStringLiteral("Unable to decode the provided data.");
    default:
        return {};
    }
}

#endif
