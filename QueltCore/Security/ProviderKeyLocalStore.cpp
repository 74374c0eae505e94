/*
 * Maps provider ids to keychain items under one service name and converts between text keys and
 * UTF-8 bytes. The single-item calls pass keychain failures through. loadAll swallows them per
 * provider, while replaceAll and clearAll stop at the first throw and leave the providers already
 * handled changed.
 */
#include "ProviderKeyLocalStore.h"

#include "KeychainClientError.h"
#include "Models/ProviderCatalog.h"

#include <QStringDecoder>

QStringList ProviderKeyLocalStore::knownProviders()
{
    using namespace ProviderCatalog;
    return {QString::fromLatin1(zaiId), QString::fromLatin1(geminiId), QString::fromLatin1(exaId),
            QString::fromLatin1(context7Id)};
}

QStringList ProviderKeyLocalStore::storedProviders()
{
    return knownProviders() << QString::fromLatin1(ProviderCatalog::openaiId);
}

std::optional<QString> ProviderKeyLocalStore::load(const QString& provider) const
{
    const std::optional<QByteArray> bytes = keychain.loadData(serviceName, provider);
    if (!bytes)
        return std::nullopt;
    // fromUtf8 would quietly turn broken bytes into U+FFFD and hand the engine a mangled key.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(*bytes);
    // A single invalid sequence makes the whole item read as absent, the same as no item.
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
    // Catches any std::exception, not just keychain errors, so one unreadable provider still
    // leaves the others loaded.
    const auto read = [this](const char* provider) -> std::optional<QString> {
        try {
            return load(QString::fromLatin1(provider));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    SidecarInstructionsConfig::ProviderKeys keys;
    keys.exa = read(ProviderCatalog::exaId);
    keys.context7 = read(ProviderCatalog::context7Id);
    keys.gemini = read(ProviderCatalog::geminiId);
    keys.zAi = read(ProviderCatalog::zaiId);
    return keys;
}

void ProviderKeyLocalStore::replaceAll(const std::map<QString, QString>& keys) const
{
    // Walks the known four, not the map, so a provider missing from the map has its item deleted,
    // and an empty value deletes too. Example: {"exa": "k", "gemini": ""} clears z-ai, clears
    // gemini, saves exa, then clears context7.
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
    // There is no catch here. A failure on the second provider leaves the first deleted and the
    // rest untouched.
    for (const QString& provider : providers)
        clear(provider);
}
