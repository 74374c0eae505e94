#pragma once

#include "Models/AppLanguage.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The model and tool providers whose keys the user enters (onboarding and the settings' key rows):
// the name shown, where a key is made and the page a "Get key" link opens. One place for these, so
// every screen names a provider and its key page the same way. The ids are the keychain accounts
// (ProviderKeyLocalStore).
namespace ProviderCatalog {

// Keychain accounts, in the order the key forms list them. The first four reach the engine;
// "openai" is stored only.
inline constexpr const char* zaiId = "z-ai";
inline constexpr const char* geminiId = "gemini";
inline constexpr const char* exaId = "exa";
inline constexpr const char* context7Id = "context7";
inline constexpr const char* openaiId = "openai";

// The GLM coding-plan provider ("z-ai"): its brand name and its web site's host.
inline constexpr const char* zaiName = "Z.ai";
inline constexpr const char* zaiHost = "z.ai";

// The pages where a signed-in user creates a key ("Get key").
inline constexpr const char* zaiKeyURL = "https://z.ai/manage-apikey/apikey-list";
inline constexpr const char* geminiKeyURL = "https://aistudio.google.com/apikey";
inline constexpr const char* exaKeyURL = "https://dashboard.exa.ai/api-keys";
inline constexpr const char* context7KeyURL = "https://context7.com/dashboard";
inline constexpr const char* openaiKeyURL = "https://platform.openai.com/api-keys";

struct Provider {
    QString id;
    QString displayName;
    QString signupHost;  // the host of the key page, shown at the start of the hint
    QString hintTarget;  // where on that site the key is: "API key" or "Dashboard"
    QUrl keyPage;        // what "Get key" opens

    // "z.ai → API key": where to get a key, in one line.
    QString hint() const { return signupHost + QStringLiteral(" \u2192 ") + hintTarget; }

    bool operator==(const Provider&) const = default;
};

// The GLM coding-plan provider, whose key chat needs; its name is the one the messages use
// ("Z.ai", appLanguage::zaiProviderDisplayName).
inline const Provider& zAi()
{
    static const Provider provider{QString::fromLatin1(zaiId), appLanguage::zaiProviderDisplayName(),
                                   QString::fromLatin1(zaiHost), QStringLiteral("API key"),
                                   QUrl(QString::fromLatin1(zaiKeyURL))};
    return provider;
}

inline const Provider& gemini()
{
    static const Provider provider{QString::fromLatin1(geminiId), QStringLiteral("Google Gemini"),
                                   QStringLiteral("aistudio.google.com"), QStringLiteral("API key"),
                                   QUrl(QString::fromLatin1(geminiKeyURL))};
    return provider;
}

inline const Provider& exa()
{
    static const Provider provider{QString::fromLatin1(exaId), QStringLiteral("Exa Search"),
                                   QStringLiteral("dashboard.exa.ai"), QStringLiteral("Dashboard"),
                                   QUrl(QString::fromLatin1(exaKeyURL))};
    return provider;
}

inline const Provider& context7()
{
    static const Provider provider{QString::fromLatin1(context7Id), QStringLiteral("Context7 Docs"),
                                   QStringLiteral("context7.com"), QStringLiteral("Dashboard"),
                                   QUrl(QString::fromLatin1(context7KeyURL))};
    return provider;
}

// Stored by onboarding only; the engine is not given it.
inline const Provider& openAI()
{
    static const Provider provider{QString::fromLatin1(openaiId), QStringLiteral("OpenAI"),
                                   QStringLiteral("platform.openai.com"), QStringLiteral("API key"),
                                   QUrl(QString::fromLatin1(openaiKeyURL))};
    return provider;
}

// The four the engine uses, in ProviderKeyLocalStore::knownProviders order.
inline const std::vector<Provider>& engineProviders()
{
    static const std::vector<Provider> providers{zAi(), gemini(), exa(), context7()};
    return providers;
}

// Any of the five by id (exact text).
inline std::optional<Provider> forID(const QString& id)
{
    for (const Provider& provider : engineProviders())
        if (provider.id == id)
            return provider;
    if (openAI().id == id)
        return openAI();
    return std::nullopt;
}

} // namespace ProviderCatalog
