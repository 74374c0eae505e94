#include "ProviderKeyLocalStore.h"

#include "KeychainClientError.h"

#include <QStringDecoder>

QStringList ProviderKeyLocalStore::knownProviders()
{
    return {QStringLiteral("z-ai"), QStringLiteral("gemini"), QStringLiteral("exa"), QStringLiteral("context7")};
}

QStringList ProviderKeyLocalStore::storedProviders()
{
    return knownProviders() << QStringLiteral("openai");
}

std::optional<QString> ProviderKeyLocalStore::load(const QString& provider) const
{
    const std::optional<QByteArray> bytes = keychain.loadData(serviceName, provider);
    if (!bytes)
        return std::nullopt;
    // fromUtf8 would quietly turn broken bytes into U+FFFD and hand the engine a mangled key.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

void ProviderKeyLocalStore::save(const QString& provider, const QString& key) const
{
    keychain.saveData(key.toUtf8(), serviceName, provider);
}

void ProviderKeyLocalStore::clear(const QString& provider) const
{
    keychain.deleteData(serviceName, provider);
}

SidecarInstructionsConfig::ProviderKeys ProviderKeyLocalStore::loadAll() const
{
    const auto read = [this](const char* provider) -> std::optional<QString> {
        try {
            return load(QString::fromLatin1(provider));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    SidecarInstructionsConfig::ProviderKeys keys;
    keys.exa = read("exa");
    keys.context7 = read("context7");
    keys.gemini = read("gemini");
    keys.zAi = read("z-ai");
    return keys;
}

void ProviderKeyLocalStore::replaceAll(const std::map<QString, QString>& keys) const
{
    for (const QString& provider : knownProviders()) {
        const auto it = keys.find(provider);
        if (it != keys.end() && !it->second.isEmpty())
            save(provider, it->second);
        else
            clear(provider);
    }
}

void ProviderKeyLocalStore::clearAll(const QStringList& providers) const
{
    for (const QString& provider : providers)
        clear(provider);
}
