// The onboarding slides: the intro grid, the typed introduction, the demo chips, the provider key
// blocks, and their texts in both languages.

#include "OnboardingTestSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Onboarding/OnboardingDemoChip.h"
#include "Onboarding/OnboardingIntroSlide.h"
#include "Onboarding/OnboardingQueltSlide.h"
#include "Onboarding/TypewriterText.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include "Models/ProviderCatalog.h"

#include <gtest/gtest.h>

namespace onboarding_slides_tests {

using namespace AppFeature;
using namespace onboardingtest;

namespace {

// Fixture for the onboarding view. Each test calls make(), which builds the view on the fixture's
// recording store and context. A language set before make() applies from the start; one set
// afterwards relabels the live view. The opened list collects every URL the view asks to open,
// instead of opening it.
class OnboardingSlidesTest : public ::testing::Test {
protected:
    OnboardingView& make()
    {
        // Assigning to view replaces any earlier view, so calling make() once per case in a loop
        // starts each case with a new view in the current language.
        view = std::make_unique<OnboardingView>(
            recording.store, context, OnboardingView::Environment{.openURL = [this](const QUrl& url) { opened << url; }});
        // The standard widgets in the theme, as the app has them.
        view->setPalette(ThemeStyle::palette(context.theme()));
        view->resize(1200, 760);
        view->show();
        return *view;
    }

    QString text(const char* labelName) const
    {
        auto* label = view->findChild<QLabel*>(QLatin1String(labelName));
        // A missing label yields a marker text that names it, so a failed expectation reports
        // which label was absent rather than dereferencing null.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(labelName));
    }
    // The typed introduction exists only on the second step; before the primary button is clicked
    // this returns null.
    TypewriterText* typewriter() const { return view->findChild<TypewriterText*>(QStringLiteral("onboarding-quelt-typewriter")); }
    OnboardingDemoChip* chip(int index) const
    {
        // Chips are found by object name and numbered from 0.
        return view->findChild<OnboardingDemoChip*>(QStringLiteral("onboarding-demo-chip-%1").arg(index));
    }

    RecordingStore recording;
    UiContext context;
    QList<QUrl> opened;
    std::unique_ptr<OnboardingView> view;
};

} // namespace

TEST_F(OnboardingSlidesTest, TheIntroGridHasThreeColumnsAndTheCodeCardTakesTheFirst)
{
    OnboardingView& v = make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QWidget* card = v.findChild<QWidget*>(QStringLiteral("onboarding-intro-section-0"));
    ASSERT_NE(card, nullptr);
    // The code card is the only intro section with a numbered object name; there is no section 1.
    EXPECT_EQ(v.findChild<QWidget*>(QStringLiteral("onboarding-intro-section-1")), nullptr);
    QWidget* slide = v.slide();
    // A third of the slide's width, less the gaps between columns; at the slide's leading edge.
    EXPECT_NEAR(card->width(), (slide->width() - 2 * 8) / 3.0, 2);
    EXPECT_EQ(card->mapTo(slide, QPoint(0, 0)).x(), 0);
    EXPECT_GE(card->height(), 190);
    EXPECT_EQ(text("onboarding-intro-heading"), QStringLiteral("One assistant for code work from idea to shipped."));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-intro-en"));
}

TEST_F(OnboardingSlidesTest, TheIntroductionIsTypedOutAgainEachTimeTheSecondStepIsEntered)
{
    OnboardingView& v = make();
    // The primary button moves to the second step, where the introduction starts typing.
    click(primary(v));
    ASSERT_NE(typewriter(), nullptr);
    const QString full = QStringLiteral(
        "I can build a landing page, inspect a codebase, fix a bug, and keep the project context in one thread.");
    // text() already holds the whole introduction while visibleCount is still below
    // characterCount, so the full string is known before it has all been shown.
    EXPECT_EQ(typewriter()->text(), full);
    EXPECT_LT(typewriter()->visibleCount(), typewriter()->characterCount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return typewriter()->visibleText() == full; }, 20000));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-quelt-en"));

    // Going back and forward again restarts the typing: fewer characters are visible again, and
    // what is visible is a prefix of the full text.
    click(back(v));
    click(primary(v));
    EXPECT_LT(typewriter()->visibleCount(), typewriter()->characterCount());
    EXPECT_TRUE(full.startsWith(typewriter()->visibleText()));
}

TEST_F(OnboardingSlidesTest, TypingRevealsWholeCharactersFromTheFirstOneAtOnce)
{
    TypewriterText typing;
    // A combining accent and an emoji with a skin tone each count as one character.
    const QString text = QStringLiteral("e\u0301 \U0001F44D\U0001F3FD!");
    typing.setText(text);
    // The four characters are "e" with its combining accent, the space, the thumbs-up with its
    // skin-tone modifier, and "!". The first appears as soon as setText is called, so visibleCount
    // is 1 right away.
    EXPECT_EQ(typing.characterCount(), 4);
    EXPECT_EQ(typing.visibleCount(), 1);
    EXPECT_EQ(typing.visibleText(), QStringLiteral("e\u0301"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.visibleCount() == 4; }, 10000));
    EXPECT_EQ(typing.visibleText(), text);
    // The height is the whole text's from the start.
    TypewriterText fresh;
    fresh.setText(text);
    // The test compares a fully typed widget with one that shows only its first character. Equal
    // heights mean the layout does not grow while characters appear.
    EXPECT_EQ(fresh.heightForWidth(300), typing.heightForWidth(300));
}

TEST_F(OnboardingSlidesTest, DemoChipsHandTheirPromptNotTheirTitle)
{
    struct Case {
        AppLanguage language;
        int chip;
        QString title;
        QString prompt;
    };
    // For chip 0 the prompt equals the title. Chip 1 pairs a short title with a longer prompt,
    // which is what shows that the prompt, not the title, is sent.
    const std::vector<Case> cases = {
        {AppLanguage::en, 0, QStringLiteral("Build a landing page"), QStringLiteral("Build a landing page")},
        {AppLanguage::en, 1, QStringLiteral("Fix a failing test"),
         QStringLiteral("Find the failing test, fix the code, and verify the scenario.")},
        {AppLanguage::ru, 0, QStringLiteral("Сделай лендинг"), QStringLiteral("Сделай лендинг")},
        {AppLanguage::ru, 1, QStringLiteral("Почини падающий тест"),
         QStringLiteral("Найди падающий тест, исправь код и проверь сценарий.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Clearing the sent actions and setting the language before make() means each case counts
        // only the actions from its own click, on a view built in its own language.
        recording.sent.clear();
        context.setLanguage(c.language);
        OnboardingView& v = make();
        click(primary(v));
        ASSERT_NE(chip(c.chip), nullptr);
        EXPECT_EQ(chip(c.chip)->title(), c.title);
        click(chip(c.chip));
        // A chip click sends exactly two actions: first the tab change, then a CompleteOnboarding
        // that carries the prompt.
        ASSERT_EQ(recording.sent.size(), 2u);
        EXPECT_TRUE(AppFeature::holds_alternative<actions::SetActiveTab>(recording.sent[0]));
        const auto completions = recording.sentOf<actions::CompleteOnboarding>();
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].prompt, c.prompt);
    }
}

TEST_F(OnboardingSlidesTest, OnlyTheZaiBlockIsRequiredWithStepsAndEveryBlockLinksToItsKeyPage)
{
    OnboardingView& v = make();
    goToProviders(v);
    struct Block {
        const char* id;
        const char* url;
        bool required;
    };
    // Only the z-ai block is marked required, and only its steps are shown inline.
    const std::vector<Block> blocks = {
        {ProviderCatalog::zaiId, ProviderCatalog::zaiKeyURL, true},
        {ProviderCatalog::geminiId, ProviderCatalog::geminiKeyURL, false},
        {ProviderCatalog::exaId, ProviderCatalog::exaKeyURL, false},
        {ProviderCatalog::context7Id, ProviderCatalog::context7KeyURL, false},
        {ProviderCatalog::openaiId, ProviderCatalog::openaiKeyURL, false},
    };
    auto* slide = qobject_cast<OnboardingProvidersSlide*>(v.slide());
    ASSERT_NE(slide, nullptr);
    QList<QUrl> expected;
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.id);
        OnboardingProviderField* field = slide->field(QLatin1String(block.id));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->badge()->text(), block.required ? QStringLiteral("Required") : QStringLiteral("Optional"));
        // isVisibleTo(field) checks whether the steps would show within the block, regardless of
        // whether the block itself is on screen.
        EXPECT_EQ(field->inlineSteps()->isVisibleTo(field), block.required);
        EXPECT_EQ(field->keyField()->placeholderText(), QStringLiteral("Paste API key\u2026"));
        EXPECT_EQ(field->getKeyButton()->text(), QStringLiteral("Get key"));
        // Each Get key click goes through Environment.openURL, so opened must list the five key
        // pages in the order of the blocks.
        click(field->getKeyButton());
        expected << QUrl(QLatin1String(block.url));
    }
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(slide->field(QStringLiteral("z-ai"))->inlineSteps()->text(),
              QStringLiteral("1. Open z.ai → Sign in with Google\n2. API Keys → Create new key\n"
                             "3. Copy the key and paste below"));
    EXPECT_TRUE(text("onboarding-providers-subheading").startsWith(QStringLiteral("Z.ai is required for chat.")));
    // Return in a key field does nothing.
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("zai-key"));
    QTest::keyClick(keyField(v, QStringLiteral("z-ai")), Qt::Key_Return);
    EXPECT_TRUE(recording.sent.empty());
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-providers-en"));
}

// The OpenAI key never reaches the engine: its block says only that it is kept, in both languages.
TEST_F(OnboardingSlidesTest, TheOpenAIBlockSaysOnlyWhatItsKeyDoes)
{
    OnboardingView& v = make();
    goToProviders(v);
    const struct {
        AppLanguage language;
        const char* purpose;
    } rows[] = {
        {AppLanguage::en, "Optional. Kept in this computer's keychain only; the AI engine does not use it."},
        {AppLanguage::ru, "Опционально. Хранится только в связке ключей этого компьютера; AI движок его не использует."},
    };
    for (const auto& row : rows) {
        // The language is switched after the view exists, so each row checks that the purpose
        // label is relabeled in place and stays visible.
        context.setLanguage(row.language);
        auto* purpose = v.findChild<QLabel*>(QStringLiteral("onboarding-purpose-openai"));
        ASSERT_NE(purpose, nullptr);
        EXPECT_EQ(purpose->text(), QString::fromUtf8(row.purpose));
        EXPECT_TRUE(purpose->isVisible());
    }
}

TEST_F(OnboardingSlidesTest, SwitchingTheLanguageRelabelsEveryStepAtOnce)
{
    OnboardingView& v = make();
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(text("onboarding-intro-heading"), QStringLiteral("Один ассистент для кода: от идеи до релиза."));
    EXPECT_EQ(text("onboarding-tagline"), QStringLiteral("Один ассистент для работы с кодом."));
    EXPECT_EQ(skip(v)->text(), QStringLiteral("Пропустить"));
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Дальше"));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-intro-ru"));

    click(primary(v));
    EXPECT_EQ(back(v)->text(), QStringLiteral("Назад"));
    EXPECT_EQ(text("onboarding-quelt-title"), QStringLiteral("Познакомься с Quelt."));
    EXPECT_EQ(chip(0)->title(), QStringLiteral("Сделай лендинг"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typewriter()->visibleCount() == typewriter()->characterCount(); }, 20000));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-quelt-ru"));
    // The introduction is typed again in the new language.
    context.setLanguage(AppLanguage::en);
    EXPECT_EQ(chip(0)->title(), QStringLiteral("Build a landing page"));
    EXPECT_TRUE(QStringLiteral("I can build").startsWith(typewriter()->visibleText().left(11)));
    EXPECT_LT(typewriter()->visibleCount(), typewriter()->characterCount());
    context.setLanguage(AppLanguage::ru);

    click(primary(v));
    // On the providers step, the last one, the primary button reads Start instead of Next.
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Начать"));
    EXPECT_EQ(text("onboarding-providers-heading"), QStringLiteral("Подключи провайдеров."));
    EXPECT_EQ(text("onboarding-badge-z-ai"), QStringLiteral("Обязательно"));
    EXPECT_EQ(text("onboarding-badge-exa"), QStringLiteral("Опционально"));
    EXPECT_EQ(keyField(v, QStringLiteral("exa"))->placeholderText(), QStringLiteral("Вставь API ключ\u2026"));
    EXPECT_EQ(text("onboarding-steps-z-ai"),
              QStringLiteral("1. Открой z.ai → Войди через Google\n2. API Keys → Создай новый ключ\n"
                             "3. Скопируй ключ и вставь ниже"));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-providers-ru"));
    context.setLanguage(AppLanguage::en);
    EXPECT_EQ(text("onboarding-providers-heading"), QStringLiteral("Plug in your providers."));
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Start"));
}

TEST_F(OnboardingSlidesTest, SavingAndErrorInRussian)
{
    // The response function is set before the view is made, so the key save sent by the primary
    // click is answered through answerKeySaves.
    recording.respond = answerKeySaves;
    context.setLanguage(AppLanguage::ru);
    OnboardingView& v = make();
    goToProviders(v);
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("zai-key"));
    click(primary(v));
    // While the keys are being saved, the primary button shows the saving text.
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Сохраняю\u2026"));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-providers-saving-ru"));
    // A failure action sent straight to the store carries the error text that is shown under the
    // blocks.
    recording.store.send(actions::OnboardingProviderKeysFailed{QStringLiteral("Связка ключей отказала: -25308")});
    // The message under the blocks is scrolled into view.
    auto* slide = qobject_cast<QScrollArea*>(v.slide());
    ASSERT_NE(slide, nullptr);
    EXPECT_TRUE(errorLabel(v)->isVisible());
    // Within 10 seconds, the error label's rectangle, mapped into the viewport, must lie wholly
    // inside it; this means the scroll area scrolled the message into view.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect shown(errorLabel(v)->mapTo(slide->viewport(), QPoint(0, 0)), errorLabel(v)->size());
            return slide->viewport()->rect().contains(shown);
        },
        10000));
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-providers-error-ru"));
}

TEST_F(OnboardingSlidesTest, AtTheSmallestWindowThePageScrollsRatherThanSquashing)
{
    OnboardingView& v = make();
    // 960 by 640 is the smallest size the main window allows.
    v.resize(960, 640);
    click(primary(v));
    settle(v);
    // Every chip keeps its full height and both stay side by side.
    ASSERT_NE(chip(1), nullptr);
    // The chips keep a height of at least 128 and share one row, and the slide stays at least 440
    // high, so the page scrolls instead of squashing its content.
    EXPECT_GE(chip(0)->height(), 128);
    EXPECT_EQ(chip(0)->y(), chip(1)->y());
    EXPECT_GE(v.slide()->height(), 440);
    saveScreenshot(&v, QStringLiteral("onboarding-quelt-small-en"));
}

} // namespace onboarding_slides_tests
