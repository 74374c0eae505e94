/*
 * Supplies each onboarding text in English or Russian and builds the fixed intro, demo and
 * provider lists anew on every call, so callers get values for exactly the language they pass.
 * Most texts go through pick with the English text first and the Russian second. The demo prompts
 * and the z-ai steps instead branch on AppLanguage::ru, so any other language gets English there.
 * Provider ids, names, hosts and key addresses come from ProviderCatalog, and a key address
 * becomes a help link only when webAddress accepts it.
 */
#include "OnboardingCopybook.h"

#include "Support/LanguageText.h"

#include "Models/ProviderCatalog.h"

namespace OnboardingCopybook {

using LanguageText::pick;

namespace {

// Decoded from UTF-8 on each call and shared by the provider label and the providers subheading,
// so both name the provider alike.
QString zaiName() { return QString::fromUtf8(ProviderCatalog::zaiName); }

// Parses the text in strict mode and keeps it only if it is a valid https address with a non-empty
// host. An http address, a bare path or text that fails strict parsing gives nullopt, and the
// provider's Get key link is then hidden.
std::optional<QUrl> webAddress(const char* text)
{
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

// Puts the catalog host in place of %1 in the first step; the three steps are separated by
// newlines, so the label shows them on three lines.
QString zaiSteps(AppLanguage language)
{
    const QString host = QString::fromUtf8(ProviderCatalog::zaiHost);
    if (language == AppLanguage::ru)
        return QStringLiteral("1. Открой %1 → Войди через Google\n2. API Keys → Создай новый ключ\n"
                              "3. Скопируй ключ и вставь ниже")
            .arg(host);
    return QStringLiteral("1. Open %1 → Sign in with Google\n2. API Keys → Create new key\n3. Copy the key and paste below")
        .arg(host);
}

} // namespace

// Returns one section; the intro slide lays out any count in three columns and leaves the rest of
// the row empty.
std::vector<Section> introSections(AppLanguage l)
{
    return {Section{
        QStringLiteral("chevron.left.forwardslash.chevron.right"),
        QStringLiteral("Code"),
        pick(l,
             "Ask for a landing page, a fix, or a deploy in plain language. Quelt keeps the project context together.",
             "Попроси сделать лендинг, починить баг или задеплоить проект обычным языком. Quelt держит весь "
             "контекст вместе."),
    }};
}

// Each prompt carries a chip title, the text sent to the chat and a description; the first prompt
// in each language reuses its title as the text sent.
std::vector<DemoPrompt> demoPrompts(AppLanguage l)
{
    if (l == AppLanguage::ru)
        return {
            DemoPrompt{QStringLiteral("Сделай лендинг"), QStringLiteral("Сделай лендинг"),
                       QStringLiteral("Продумай структуру страницы, ключевые блоки и начни первую версию.")},
            DemoPrompt{QStringLiteral("Почини падающий тест"),
                       QStringLiteral("Найди падающий тест, исправь код и проверь сценарий."),
                       QStringLiteral("Разбери причину, внеси правку в код и перезапусти точные проверки.")},
        };
    return {
        DemoPrompt{QStringLiteral("Build a landing page"), QStringLiteral("Build a landing page"),
                   QStringLiteral("Outline the page, choose the sections, and start building a first version.")},
        DemoPrompt{QStringLiteral("Fix a failing test"),
                   QStringLiteral("Find the failing test, fix the code, and verify the scenario."),
                   QStringLiteral("Inspect the failure, patch the source, and rerun the focused checks.")},
    };
}

// Builds five blocks in a fixed order. Only the first is marked required, and only it has inline
// steps, so the other blocks show no steps box. The providers slide creates its fields in this
// same order.
std::vector<ProviderBlock> providerBlocks(AppLanguage l)
{
    // Fetched once and used for the first label.
    const QString zai = zaiName();
    return {
        ProviderBlock{
            QString::fromUtf8(ProviderCatalog::zaiId),
            zai + QStringLiteral(" (GLM-5.1)"),
            true,
            pick(l, "Powers chat and coding (GLM-5.1 model). Without this the AI cannot reply.",
                 "Питает чат и работу с кодом (модель GLM-5.1). Без него AI не отвечает."),
            webAddress(ProviderCatalog::zaiKeyURL),
            zaiSteps(l),
        },
        ProviderBlock{
            QString::fromUtf8(ProviderCatalog::geminiId),
            QStringLiteral("Google Gemini"),
            false,
            pick(l, "Optional model access for image generation and code-adjacent tasks.",
                 "Опциональный доступ к моделям для генерации изображений и задач рядом с кодом."),
            webAddress(ProviderCatalog::geminiKeyURL),
            std::nullopt,
        },
        ProviderBlock{
            QString::fromUtf8(ProviderCatalog::exaId),
            QStringLiteral("Exa Search"),
            false,
            pick(l, "Neural web search with citations. Free tier covers ~1k searches.",
                 "Нейронный web-поиск с цитатами. Бесплатно ~1000 запросов."),
            webAddress(ProviderCatalog::exaKeyURL),
            std::nullopt,
        },
        ProviderBlock{
            QString::fromUtf8(ProviderCatalog::context7Id),
            QStringLiteral("Context7"),
            false,
            pick(l, "Up-to-date library docs the AI can cite by version.",
                 "Актуальная документация библиотек по версиям, AI может цитировать."),
            webAddress(ProviderCatalog::context7KeyURL),
            std::nullopt,
        },
        ProviderBlock{
            QString::fromUtf8(ProviderCatalog::openaiId),
            QStringLiteral("OpenAI"),
            false,
            pick(l, "Optional. Kept in this computer's keychain only; the AI engine does not use it.",
                 "Опционально. Хранится только в связке ключей этого компьютера; AI движок его не использует."),
            webAddress(ProviderCatalog::openaiKeyURL),
            std::nullopt,
        },
    };
}

// Header and footer words; each is a plain pick with no formatting.
QString tagline(AppLanguage l) { return pick(l, "One assistant for code work.", "Один ассистент для работы с кодом."); }
QString skip(AppLanguage l) { return pick(l, "Skip", "Пропустить"); }
QString back(AppLanguage l) { return pick(l, "Back", "Назад"); }
QString continueLabel(AppLanguage l) { return pick(l, "Continue", "Дальше"); }
QString start(AppLanguage l) { return pick(l, "Start", "Начать"); }
// Both languages end with the single U+2026 ellipsis character rather than three dots.
QString saving(AppLanguage l) { return pick(l, "Saving\u2026", "Сохраняю\u2026"); }

QString introHeading(AppLanguage l)
{
    return pick(l, "One assistant for code work from idea to shipped.", "Один ассистент для кода: от идеи до релиза.");
}
QString introSubheading(AppLanguage l)
{
    return pick(l, "QueltCode keeps code work in one focused thread from idea to result.",
                "QueltCode держит работу с кодом в одном фокусном потоке: от идеи до готового результата.");
}
QString introFootnote(AppLanguage l)
{
    return pick(l, "Start with one prompt. Keep iterating in the same project context.",
                "Начни с одного запроса. Продолжай итерации в том же контексте проекта.");
}

QString meetQuelt(AppLanguage l) { return pick(l, "Meet Quelt.", "Познакомься с Quelt."); }
QString queltIntroduction(AppLanguage l)
{
    return pick(l,
                "I can build a landing page, inspect a codebase, fix a bug, and keep the project context in one thread.",
                "Я могу сделать лендинг, изучить код, починить баг и держать контекст проекта в одном потоке.");
}
QString tryDemo(AppLanguage l) { return pick(l, "Try a live demo prompt.", "Попробуй demo prompt."); }
QString demoHint(AppLanguage l)
{
    return pick(l, "Tap any chip to skip the rest and open a real Quelt chat.",
                "Нажми на любой prompt, чтобы пропустить остальное и сразу открыть реальный чат с Quelt.");
}
QString demoHintDetail(AppLanguage l)
{
    return pick(l,
                "The first prompt opens the Code tab, creates a fresh chat, and sends the request automatically once "
                "the engine is ready.",
                "Первый prompt открывает вкладку Code, создаёт новый чат и отправляет запрос автоматически, как только "
                "движок готов.");
}

QString providersHeading(AppLanguage l) { return pick(l, "Plug in your providers.", "Подключи провайдеров."); }
// Starts with the z-ai name and appends the translated remainder, which begins with a space, so
// both languages open the sentence with the provider name.
QString providersSubheading(AppLanguage l)
{
    const QString rest =
        pick(l, " is required for chat. The rest are optional — add them now or later in Settings → Provider Keys.",
             " обязателен для чата. Остальные — опционально, можно добавить сейчас или позже в Настройках → Ключи "
             "провайдеров.");
    return zaiName() + rest;
}
QString required(AppLanguage l) { return pick(l, "Required", "Обязательно"); }
QString optional(AppLanguage l) { return pick(l, "Optional", "Опционально"); }
QString getKey(AppLanguage l) { return pick(l, "Get key", "Получить ключ"); }
// Placeholder of every key field; it also ends with the single ellipsis character.
QString keyPlaceholder(AppLanguage l) { return pick(l, "Paste API key\u2026", "Вставь API ключ\u2026"); }

} // namespace OnboardingCopybook
