#pragma once

#include "Models/AppLanguage.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// Every text of the onboarding flow in English and Russian, and its fixed lists: the intro
// sections, the demo prompts and the provider key blocks.
namespace OnboardingCopybook {

// A card of the intro slide.
struct Section {
    QString icon; // system symbol
    QString title;
    QString body;
    bool operator==(const Section&) const = default;
};

// A chip of the second slide; a click starts a chat with `prompt`.
struct DemoPrompt {
    QString title;
    QString prompt;
    QString body;
    bool operator==(const DemoPrompt&) const = default;
};

// One key entry of the providers slide.
struct ProviderBlock {
    QString id; // keychain account
    QString label;
    bool required = false;
    QString purpose;
    std::optional<QUrl> helpURL; // none when the address does not form
    std::optional<QString> inlineSteps;
    bool operator==(const ProviderBlock&) const = default;
};

std::vector<Section> introSections(AppLanguage language);
std::vector<DemoPrompt> demoPrompts(AppLanguage language);
// In the order shown and saved: z-ai, gemini, exa, context7, openai.
std::vector<ProviderBlock> providerBlocks(AppLanguage language);

// Header and footer.
QString tagline(AppLanguage language);
QString skip(AppLanguage language);
QString back(AppLanguage language);
QString continueLabel(AppLanguage language);
QString start(AppLanguage language);
QString saving(AppLanguage language);

// The intro slide.
QString introHeading(AppLanguage language);
QString introSubheading(AppLanguage language);
QString introFootnote(AppLanguage language);

// The assistant slide.
QString meetQuelt(AppLanguage language);
QString queltIntroduction(AppLanguage language); // typed out
QString tryDemo(AppLanguage language);
QString demoHint(AppLanguage language);
QString demoHintDetail(AppLanguage language);

// The providers slide.
QString providersHeading(AppLanguage language);
QString providersSubheading(AppLanguage language);
QString required(AppLanguage language);
QString optional(AppLanguage language);
QString getKey(AppLanguage language);
QString keyPlaceholder(AppLanguage language);

} // namespace OnboardingCopybook
