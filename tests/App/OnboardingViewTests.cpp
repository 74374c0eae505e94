// The onboarding flow: its steps, its three ways out and the key save, against a recording store
// and against the real store (keys in a private in-memory keychain, the engine a test server).

#include "OnboardingTestSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "State/AppFeatureTestSupport.h"

#include "Onboarding/OnboardingStepDots.h"
#include "Onboarding/OnboardingStyle.h"
#include "Security/KeychainClientError.h"
#include "Shell/RootView.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace onboarding_view_tests {

using namespace AppFeature;
using namespace onboardingtest;

namespace {

// Maps each recorded action to its case name, keeping send order, so a test can compare the whole
// sequence of sends against one string list; no actions give an empty list.
QStringList namesOf(const std::vector<Action>& actions)
{
    QStringList names;
    for (const auto& action : actions)
        names << QLatin1String(AppFeature::caseName(action));
    return names;
}

// Runs the view against a RecordingStore: every action the view sends lands in recording.sent, and
// state changes in answer only through recording.respond when a test sets it. Because the view
// sits in a unique_ptr, each make() call destroys the previous view and builds a fresh one.
class OnboardingFlowTest : public ::testing::Test {
protected:
    // Builds the view on the recording store, gives it the theme palette and a fixed 1200 by 760
    // size, and shows it; showing is needed because the tests check isVisible and send real mouse
    // clicks.
    OnboardingView& make()
    {
        view = std::make_unique<OnboardingView>(recording.store, context, environment());
        // The standard widgets in the theme, as the app has them.
        view->setPalette(ThemeStyle::palette(context.theme()));
        view->resize(1200, 760);
        view->show();
        return *view;
    }

    // The view's openURL hook appends to `opened` instead of leaving the test, so any link the
    // view asks to open is kept in order.
    OnboardingView::Environment environment()
    {
        return OnboardingView::Environment{.openURL = [this](const QUrl& url) { opened << url; }};
    }

    RecordingStore recording;
    UiContext context;
    // URLs the view asked to open, in the order asked.
    QList<QUrl> opened;
    std::unique_ptr<OnboardingView> view;
};

} // namespace

// Walks intro, quelt and providers with Continue and comes back with Back; step indices 0, 1 and 2
// are also the current dot.
TEST_F(OnboardingFlowTest, ContinueAndBackWalkTheThreeStepsAndMoveTheDots)
{
    OnboardingView& v = make();
    EXPECT_EQ(v.step(), OnboardingView::Step::intro);
    EXPECT_FALSE(back(v)->isVisible());
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Continue"));
    EXPECT_EQ(v.stepDots()->current(), 0);

    click(primary(v));
    EXPECT_EQ(v.step(), OnboardingView::Step::quelt);
    EXPECT_EQ(v.slide()->objectName(), QStringLiteral("onboarding-quelt-slide"));
    EXPECT_TRUE(back(v)->isVisible());
    EXPECT_EQ(v.stepDots()->current(), 1);

    click(primary(v));
    EXPECT_EQ(v.step(), OnboardingView::Step::providers);
    EXPECT_EQ(v.slide()->objectName(), QStringLiteral("onboarding-providers-slide"));
    // On the last step the primary button reads Start; the later tests show that pressing it there
    // sends the key save instead of advancing.
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Start"));
    EXPECT_EQ(v.stepDots()->current(), 2);

    click(back(v));
    EXPECT_EQ(v.step(), OnboardingView::Step::quelt);
    click(back(v));
    EXPECT_EQ(v.step(), OnboardingView::Step::intro);
    EXPECT_FALSE(back(v)->isVisible());
    EXPECT_EQ(v.slide()->objectName(), QStringLiteral("onboarding-intro-slide"));
    // Moving between steps is the view's own business.
    EXPECT_TRUE(recording.sent.empty());

    // Once the animations settle, only the current dot is long.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.stepDots()->dotWidth(0) == 28; }, 10000));
    // These run only after the wait on dot 0, so they see the settled widths and not a value
    // mid-animation.
    EXPECT_EQ(v.stepDots()->dotWidth(1), 10);
    EXPECT_EQ(v.stepDots()->dotWidth(2), 10);
}

TEST_F(OnboardingFlowTest, StepsOutsideTheThreeAreNone)
{
    // Raw values 0 to 2 map onto the three steps; 3 (one past the last) and -1 both give nullopt,
    // so an out-of-range value never becomes a step.
    EXPECT_EQ(OnboardingView::stepFromRawValue(2), OnboardingView::Step::providers);
    EXPECT_EQ(OnboardingView::stepFromRawValue(3), std::nullopt);
    EXPECT_EQ(OnboardingView::stepFromRawValue(-1), std::nullopt);
}

// Checks the pure key filter without any widgets: each value is trimmed, a provider whose value
// trims to nothing is dropped, and a blank z-ai key gives nullopt for the whole map, whatever the
// other fields hold.
TEST_F(OnboardingFlowTest, KeysAreTrimmedBlankOnesLeftOutAndTheZaiKeyRequired)
{
    using Typed = QList<std::pair<QString, QString>>;
    using Keys = actions::ProviderKeyMap;
    const QString zai = QStringLiteral("z-ai");
    const QString gemini = QStringLiteral("gemini");
    struct Case {
        const char* name;
        Typed typed;
        std::optional<Keys> expected;
    };
    // Worked cases: "  k1 \n" becomes "k1"; gemini's " \t\n" trims to empty and is left out while
    // "\te1\r\n" keeps exa as "e1"; z-ai "  \n " yields nullopt even though gemini has "g1"; " a b
    // " keeps its inner space as "a b".
    const std::vector<Case> cases = {
        {"only z-ai, padded", {{zai, QStringLiteral("  k1 \n")}, {gemini, QString()}}, Keys{{zai, QStringLiteral("k1")}}},
        {"blank others left out",
         {{zai, QStringLiteral("k1")}, {gemini, QStringLiteral(" \t\n")}, {QStringLiteral("exa"), QStringLiteral("\te1\r\n")}},
         Keys{{zai, QStringLiteral("k1")}, {QStringLiteral("exa"), QStringLiteral("e1")}}},
        {"z-ai blank", {{zai, QStringLiteral("  \n ")}, {gemini, QStringLiteral("g1")}}, std::nullopt},
        {"nothing typed", {{zai, QString()}}, std::nullopt},
        {"inner spaces kept", {{zai, QStringLiteral(" a b ")}}, Keys{{zai, QStringLiteral("a b")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnboardingView::keysToSave(c.typed), c.expected);
    }
}

// Start stays disabled until the z-ai field holds something that trims to non-empty; a gemini key
// on its own is not enough.
TEST_F(OnboardingFlowTest, StartWaitsForAZaiKeyAndSendsOnlyTheKeysTyped)
{
    OnboardingView& v = make();
    goToProviders(v);
    EXPECT_FALSE(primary(v)->isEnabled());
    typeKey(v, QStringLiteral("gemini"), QStringLiteral("g-key"));
    EXPECT_FALSE(primary(v)->isEnabled());
    // Three spaces trim to nothing, so Start is still disabled.
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("   "));
    EXPECT_FALSE(primary(v)->isEnabled());
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral(" zai-key "));
    EXPECT_TRUE(primary(v)->isEnabled());

    // The keys survive a walk back and forth.
    click(back(v));
    // Back then Continue returns to the providers step; the field texts checked next must still be
    // there, so the view holds typed keys across step changes.
    click(primary(v));
    ASSERT_EQ(v.step(), OnboardingView::Step::providers);
    EXPECT_EQ(keyField(v, QStringLiteral("gemini"))->text(), QStringLiteral("g-key"));
    // Typed keys are masked in the field.
    EXPECT_EQ(keyField(v, QStringLiteral("gemini"))->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(primary(v)->isEnabled());

    click(primary(v));
    // Exactly one save, holding the trimmed z-ai key and gemini; the three untouched providers are
    // absent from the map, not present with empty values.
    const auto saves = recording.sentOf<actions::SaveOnboardingProviderKeys>();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].keys, (actions::ProviderKeyMap{{QStringLiteral("z-ai"), QStringLiteral("zai-key")},
                                                      {QStringLiteral("gemini"), QStringLiteral("g-key")}}));
}

// With answerKeySaves as the store's reply, the save raises onboardingSavingKeys and nothing else
// happens until the test sends a result, so the in-between state can be inspected.
TEST_F(OnboardingFlowTest, WhileSavingStartReadsSavingAndTheFieldsWaitThenASaveWithoutErrorEndsTheFlow)
{
    // The store takes the save and answers only when the test says.
    recording.respond = answerKeySaves;
    OnboardingView& v = make();
    goToProviders(v);
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("zai-key"));
    click(primary(v));

    EXPECT_EQ(primary(v)->text(), QStringLiteral("Saving\u2026"));
    EXPECT_FALSE(primary(v)->isEnabled());
    // Each of the five providers is checked: its field is disabled while saving, but its get-key
    // link still works, as do Back and Skip.
    for (const char* provider : {"z-ai", "gemini", "exa", "context7", "openai"}) {
        SCOPED_TRACE(provider);
        EXPECT_FALSE(keyField(v, QLatin1String(provider))->isEnabled());
        auto* link = v.findChild<QToolButton*>(QStringLiteral("onboarding-get-key-") + QLatin1String(provider));
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->isEnabled());
    }
    EXPECT_TRUE(back(v)->isEnabled());
    EXPECT_TRUE(skip(v)->isEnabled());
    settle(v);
    saveScreenshot(&v, QStringLiteral("onboarding-providers-saving-en"));
    // Only the save has been sent; the recording store produces no result of its own.
    EXPECT_EQ(namesOf(recording.sent), QStringList{"saveOnboardingProviderKeys"});

    // Sending the success result by hand clears the saving flag; the view answers by switching to
    // the code tab and then completing onboarding with no prompt, in that order.
    recording.store.send(actions::OnboardingProviderKeysSaved{});
    EXPECT_EQ(namesOf(recording.sent), (QStringList{"saveOnboardingProviderKeys", "onboardingProviderKeysSaved",
                                                    "setActiveTab", "completeOnboarding"}));
    EXPECT_EQ(recording.sentOf<actions::SetActiveTab>()[0].tab, ActiveTab::code);
    EXPECT_EQ(recording.sentOf<actions::CompleteOnboarding>()[0].prompt, std::nullopt);
    // The flow is over: a later showing starts afresh, with no keys.
    EXPECT_EQ(v.step(), OnboardingView::Step::intro);
    // Returning to the providers step on the same view shows empty fields, so completing drops the
    // typed keys.
    goToProviders(v);
    EXPECT_TRUE(keyField(v, QStringLiteral("z-ai"))->text().isEmpty());
}

TEST_F(OnboardingFlowTest, ASaveThatFailsSendsNothingMoreAndShowsTheError)
{
    recording.respond = answerKeySaves;
    OnboardingView& v = make();
    goToProviders(v);
    EXPECT_TRUE(errorLabel(v)->isHidden());
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("zai-key"));
    click(primary(v));
    // answerKeySaves copies the failure message into onboardingKeysError; the view shows it in the
    // error label, restores Start and re-enables the fields with the typed key kept, so the user
    // can retry.
    recording.store.send(actions::OnboardingProviderKeysFailed{QStringLiteral("The keychain refused the key.")});
    EXPECT_EQ(namesOf(recording.sent), (QStringList{"saveOnboardingProviderKeys", "onboardingProviderKeysFailed"}));
    EXPECT_EQ(v.step(), OnboardingView::Step::providers);
    EXPECT_TRUE(errorLabel(v)->isVisible());
    EXPECT_EQ(errorLabel(v)->text(), QStringLiteral("The keychain refused the key."));
    EXPECT_EQ(primary(v)->text(), QStringLiteral("Start"));
    EXPECT_TRUE(primary(v)->isEnabled());
    EXPECT_TRUE(keyField(v, QStringLiteral("z-ai"))->isEnabled());
    EXPECT_EQ(keyField(v, QStringLiteral("z-ai"))->text(), QStringLiteral("zai-key"));
}

TEST_F(OnboardingFlowTest, SkipOnAnyStepCompletesWithNoPromptAndDropsTheKeys)
{
    // One pass per step: 0, 1 or 2 Continue clicks before Skip, with a valid z-ai key typed only
    // on the providers step. Each pass clears sent and make() builds a new view, so every pass is
    // checked on its own.
    for (int steps = 0; steps < OnboardingView::stepCount; ++steps) {
        SCOPED_TRACE(steps);
        recording.sent.clear();
        OnboardingView& v = make();
        for (int i = 0; i < steps; ++i)
            click(primary(v));
        if (v.step() == OnboardingView::Step::providers)
            typeKey(v, QStringLiteral("z-ai"), QStringLiteral("zai-key"));
        click(skip(v));
        // Skip sends completeOnboarding alone: no save, even with a valid z-ai key typed.
        EXPECT_EQ(namesOf(recording.sent), QStringList{"completeOnboarding"});
        EXPECT_EQ(recording.sentOf<actions::CompleteOnboarding>()[0].prompt, std::nullopt);
        goToProviders(v);
        EXPECT_TRUE(keyField(v, QStringLiteral("z-ai"))->text().isEmpty());
    }
}

// ---- against the real store ---------------------------------------------------------------------

namespace {

// Drives the real AppStore and harness reducer through a RootView, so the key save really reaches
// a keychain and the screen shown follows the store's state.
class OnboardingRealStoreTest : public ::testing::Test {
protected:
    RootView& makeRoot(Reducer reducer)
    {
        // English is stored as the app language before the store exists.
        harness.reducer().appPreferencesStore.saveLanguage(AppLanguage::en);
        store = std::make_unique<AppStore>(State{}, std::move(reducer));
        RootViewScreens screens = RootViewScreens::placeholders();
        // Only the onboarding screen is real; every other screen is a placeholder, and its openURL
        // does nothing.
        screens.onboarding = [this](AppStore& s, UiContext& c, QWidget* parent) -> QWidget* {
            return new OnboardingView(s, c, OnboardingView::Environment{.openURL = [](const QUrl&) {}}, parent);
        };
        // Every hook is a no-op except the clock, which comes from the test's TestClock.
        RootViewEnvironment environment{
            .record = [](const QString&, const std::optional<QString>&) {},
            .pasteboard = Pasteboard{[](const QString&) {}},
            .presentDeletionAlert = [](QWidget*, const DeletionAlert&, std::function<void(DeletionAnswer)>) {
                return std::function<void()>([] {});
            },
            .clock = clock.clock(),
        };
        root = std::make_unique<RootView>(*store, context, screens, environment);
        root->setPalette(ThemeStyle::palette(context.theme()));
        root->resize(1200, 760);
        root->show();
        return *root;
    }

    // The cast holds because screens.onboarding above always builds an OnboardingView.
    OnboardingView& onboarding() const { return *qobject_cast<OnboardingView*>(root->onboardingScreen()); }

    AppFeatureHarness harness;
    TestClock clock;
    UiContext context;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<RootView> root;
};

} // namespace

TEST_F(OnboardingRealStoreTest, StartStoresTheTrimmedKeyCompletesOnboardingAndShowsTheMainWindow)
{
    RootView& r = makeRoot(harness.reducer());
    ASSERT_EQ(r.screen(), RootView::Screen::onboarding);
    OnboardingView& v = onboarding();
    goToProviders(v);
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("  k1 \n"));
    click(primary(v));

    // The save runs as a reducer effect, so the switch to the main screen is awaited rather than
    // checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.screen() == RootView::Screen::main; }, 10000));
    // Reads back through the provider key store that the reducer saved with; the four untouched
    // providers give nullopt, meaning nothing was written for them.
    const ProviderKeyLocalStore keys = harness.reducer().providerKeySync.store;
    EXPECT_EQ(keys.load(QStringLiteral("z-ai")), QStringLiteral("k1"));
    for (const char* untouched : {"gemini", "exa", "context7", "openai"})
        EXPECT_EQ(keys.load(QLatin1String(untouched)), std::nullopt) << untouched;
    EXPECT_TRUE(harness.reducer().appPreferencesStore.loadOnboardingCompleted());
    EXPECT_TRUE(store->state().hasCompletedOnboarding);
    EXPECT_FALSE(store->state().onboardingSavingKeys);
    EXPECT_FALSE(v.isVisible());
    EXPECT_TRUE(r.welcomeScreen() && r.welcomeScreen()->isVisible());
}

TEST_F(OnboardingRealStoreTest, AFailingKeychainShowsTheErrorKeepsTheKeysAndDoesNotComplete)
{
    Reducer reducer = harness.reducer();
    const KeychainClient inner = harness.keychain->asClient();
    // Shared so the test can flip it after the closure has been copied into the reducer.
    auto refuse = std::make_shared<bool>(true);
    KeychainClient refusing = inner;
    // While *refuse is true every save throws a keychain operation error; once it is false the
    // call passes straight through to the in-memory keychain.
    refusing.saveData = [inner, refuse](const QByteArray& value, const QString& service, const QString& account) {
        if (*refuse)
            throw KeychainClientError::operationFailed(-25308);
        inner.saveData(value, service, account);
    };
    reducer.providerKeySync.store.keychain = refusing;
    RootView& r = makeRoot(reducer);
    OnboardingView& v = onboarding();
    goToProviders(v);
    typeKey(v, QStringLiteral("z-ai"), QStringLiteral("zai-key"));
    typeKey(v, QStringLiteral("exa"), QStringLiteral("exa-key"));
    click(primary(v));

    // The expected text comes from the same error's description, so the test follows whatever
    // wording the error produces.
    const QString message = KeychainClientError::operationFailed(-25308).description();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorLabel(v)->isVisible(); }, 10000));
    EXPECT_EQ(errorLabel(v)->text(), message);
    // The error text is drawn in the onboarding style's red.
    EXPECT_EQ(errorLabel(v)->palette().color(QPalette::WindowText), OnboardingStyle::systemRed());
    settle(v);
    saveScreenshot(r.window(), QStringLiteral("onboarding-providers-error-en"));
    EXPECT_EQ(r.screen(), RootView::Screen::onboarding);
    EXPECT_EQ(v.step(), OnboardingView::Step::providers);
    EXPECT_FALSE(store->state().hasCompletedOnboarding);
    EXPECT_FALSE(harness.reducer().appPreferencesStore.loadOnboardingCompleted());
    EXPECT_EQ(keyField(v, QStringLiteral("z-ai"))->text(), QStringLiteral("zai-key"));
    EXPECT_EQ(keyField(v, QStringLiteral("exa"))->text(), QStringLiteral("exa-key"));
    EXPECT_TRUE(primary(v)->isEnabled());

    // Once the keychain takes keys again, a second Start goes through and the message goes away.
    *refuse = false;
    // The second Start resends every typed key, not just the ones that failed before.
    click(primary(v));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.screen() == RootView::Screen::main; }, 10000));
    EXPECT_FALSE(store->state().onboardingKeysError.has_value());
    // Reading exa back through a store built on the inner keychain shows the retry wrote every
    // typed key, not only z-ai.
    EXPECT_EQ(ProviderKeyLocalStore{inner}.load(QStringLiteral("exa")), QStringLiteral("exa-key"));
}

// ---- demo prompts, the engine a test server ---------------------------------------------------------

namespace {

// Runs the view alone on a real store whose state is the harness's ready state for a folder, with
// onboarding marked not done; the engine is the harness's test server.
class OnboardingDemoTest : public ::testing::Test {
protected:
    OnboardingView& make(const QString& folder)
    {
        State state = h.readyState(folder);
        state.hasCompletedOnboarding = false;
        store = std::make_unique<AppStore>(state, h.reducer());
        view = std::make_unique<OnboardingView>(*store, context, OnboardingView::Environment{.openURL = [](const QUrl&) {}});
        // The standard widgets in the theme, as the app has them.
        view->setPalette(ThemeStyle::palette(context.theme()));
        view->resize(1200, 760);
        view->show();
        return *view;
    }

    EngineChatHarness h;
    UiContext context;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<OnboardingView> view;
};

} // namespace

// The test server answers session creation with ses_demo and the prompt post with 204, so the demo
// prompt can reach the first chat.
TEST_F(OnboardingDemoTest, WithAProjectFolderTheDemoPromptIsSentToTheFirstChat)
{
    const QString folder = h.project();
    h.engine.answerJson("POST", "/session", 200,
                        QStringLiteral(R"({"id":"ses_demo","directory":"%1","time":{"created":1}})").arg(folder).toUtf8());
    h.engine.answer("POST", "/session/ses_demo/prompt_async", TestHttpServer::text(204, ""));
    OnboardingView& v = make(folder);
    // One Continue, then the second demo chip (index 1) is found and clicked; click asserts the
    // chip exists.
    click(primary(v));
    auto* chip = v.findChild<QAbstractButton*>(QStringLiteral("onboarding-demo-chip-1"));
    click(chip);

    EXPECT_TRUE(store->state().hasCompletedOnboarding);
    // The prompt post is sent asynchronously, so its arrival is awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.requestsTo("POST", "/session/ses_demo/prompt_async").isEmpty(); }, 10000));
    const auto prompt = h.requestsTo("POST", "/session/ses_demo/prompt_async").first();
    // The post carries the project folder in the directory header, and its body is one text part
    // holding the demo prompt.
    EXPECT_EQ(prompt.header("x-opencode-directory"), folder.toUtf8());
    const QJsonArray parts = QJsonDocument::fromJson(prompt.body).object().value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("Find the failing test, fix the code, and verify the scenario."));
    EXPECT_EQ(store->state().activeTab, ActiveTab::code);
}

// With no folder the chip only fills the draft: onboarding completes, auto-send stays off and no
// session is created.
TEST_F(OnboardingDemoTest, WithoutAProjectFolderTheDemoPromptBecomesTheDraftAndNothingIsSent)
{
    OnboardingView& v = make(QString());
    click(primary(v));
    click(v.findChild<QAbstractButton*>(QStringLiteral("onboarding-demo-chip-0")));

    EXPECT_TRUE(store->state().hasCompletedOnboarding);
    EXPECT_EQ(store->state().chatDraft, QStringLiteral("Build a landing page"));
    EXPECT_FALSE(store->state().shouldAutoSendPromptAfterOnboarding);
    // Give any stray request time to arrive.
    QTest::qWait(200);
    EXPECT_TRUE(h.requestsTo("POST", "/session").isEmpty());
    EXPECT_TRUE(store->state().messages.isEmpty());
}

} // namespace onboarding_view_tests
