// The cloud half of the provider-key sync: restoring, saving and clearing keys through the cloud.

#include "ProviderKeySync.h"

#include "Models/JsonPath.h"

namespace {

// The text a failed cloud call is reported with. Decoding errors name a place, never a value, so
// a revealed key cannot end up in the message.
QString describeCloudFailure(std::exception_ptr failure)
{
    // Rethrows the captured failure only to learn its type. Each known error type supplies its own
    // description, and any other std::exception supplies its what() text.
    try {
        std::rethrow_exception(failure);
    } catch (const CloudAPIError& error) {
        return error.description();
    } catch (const CloudAPIClient::TransportError& error) {
        return error.description();
    } catch (const json::DecodingError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    // Reached only when the thrown value is not a std::exception.
    return QStringLiteral("Unknown cloud failure.");
}

// Runs one cloud call; everything but cancellation fails as SyncError::network.
template <class T>
QCoro::Task<T> cloudCall(QCoro::Task<T> call)
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(call);
    } catch (const CancellationError&) {
        // Cancellation passes through unchanged, so callers can tell a stop from a failure.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    throw ProviderKeySync::SyncError::network(describeCloudFailure(failure));
}

QCoro::Task<std::map<QString, QString>> pullKeys(ProviderKeySync sync, CloudDashboardContext context,
                                                 CancellationToken token)
{
    const CloudAPIClient client = sync.clientFactory(context);
    const ProviderKeyRevealResponse revealed =
        co_await cloudCall(client.revealProviderKeys(context.userID, std::move(token)));
    // Keyed by provider, so when the response lists a provider twice the later entry wins.
    std::map<QString, QString> keys;
    for (const auto& entry : revealed.providers)
        keys[entry.provider] = entry.key;
    // Keys are saved locally only after the whole response has arrived. An empty key is still
    // returned in the map but leaves the local item as it is. A local save that throws ends the
    // pull with a KeychainClientError rather than a network error, because the save runs outside
    // cloudCall.
    for (const auto& [provider, key] : keys)
        if (!key.isEmpty())
            sync.store.save(provider, key);
    co_return keys;
}

QCoro::Task<> saveKey(ProviderKeySync sync, QString provider, QString key, CloudDashboardContext context,
                      CancellationToken token)
{
    const CloudAPIClient client = sync.clientFactory(context);
    co_await cloudCall(client.setProviderKey(context.userID, provider, key, std::move(token)));
    // The local copy is written only after the cloud accepts the key, so a cloud failure leaves
    // the keychain unchanged.
    sync.store.save(provider, key);
}

QCoro::Task<> clearKey(ProviderKeySync sync, QString provider, CloudDashboardContext context, CancellationToken token)
{
    const CloudAPIClient client = sync.clientFactory(context);
    co_await cloudCall(client.clearProviderKey(context.userID, provider, std::move(token)));
    // Likewise, the local item is deleted only after the cloud has cleared it.
    sync.store.clear(provider);
}

} // namespace

ProviderKeySync::ClientFactory ProviderKeySync::defaultClientFactory()
{
    // Builds a new client from the context's base URL and access token on each call.
    return [](const CloudDashboardContext& context) { return CloudAPIClient(context.baseURL, context.accessToken); };
}

QCoro::Task<std::map<QString, QString>> ProviderKeySync::pull(CloudDashboardContext context,
                                                              CancellationToken token) const
{
    // pullKeys takes the sync by value, so the task holds its own copy and does not depend on this
    // object once pull returns.
    return pullKeys(*this, std::move(context), std::move(token));
}

QCoro::Task<> ProviderKeySync::save(QString provider, QString key, CloudDashboardContext context,
                                    CancellationToken token) const
{
    return saveKey(*this, std::move(provider), std::move(key), std::move(context), std::move(token));
}

QCoro::Task<> ProviderKeySync::clear(QString provider, CloudDashboardContext context, CancellationToken token) const
{
    return clearKey(*this, std::move(provider), std::move(context), std::move(token));
}
