// The sign-in screen, offscreen against a recording store that applies the form's field edits.

#include "ContrastTestSupport.h"
#include "SettingsTestSupport.h"
#include "WidgetScreenshot.h"

#include "SignIn/AuthFormState.h"
#include "SignIn/AuthGateView.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace sign_in_screen_tests {

using namespace AppFeature::actions;
using AppFeature::AuthMethod;
using AppFeature::AuthStatus;

namespace {

TEST(AuthFormStateTest, SubmitRule)
{
    struct Case {
        const char* name;
        AuthFormState form;
        bool canSubmit;
    } cases[] = {
        {"blank e-mail", {QStringLiteral(" \n\t "), QStringLiteral("secret"), true, true, false}, false},
        {"password method, password", {QStringLiteral("a@b.c"), QStringLiteral("secret"), true, false, false}, true},
        {"password method, one space", {QStringLiteral("a@b.c"), QStringLiteral(" "), true, false, false}, true},
        {"password method, no password", {QStringLiteral("a@b.c"), QString(), true, true, false}, false},
        {"magic link without consent", {QStringLiteral("a@b.c"), QStringLiteral("x"), false, false, false}, false},
        {"magic link with consent", {QStringLiteral(" a@b.c "), QString(), false, true, false}, true},
        {"busy", {QStringLiteral("a@b.c"), QStringLiteral("secret"), true, true, true}, false},
    };
    // The case name in the failure message shows which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(c.form.canSubmit(), c.canSubmit) << c.name;
}

class SignInScreenTest : public ::testing::Test {
protected:
    // The state starts signed out and in English. `respond` makes the store apply field edits
    // through applyFormActions, so typing updates the state and the view redraws from it. Other
    // actions, such as SignIn, are only recorded.
    SignInScreenTest()
    {
        AppFeature::State initial;
        initial.authStatus = AuthStatus::signedOut;
        initial.language = AppLanguage::en;
        recording = std::make_unique<RecordingStore>(initial);
        recording->respond = settingstest::applyFormActions;
    }

    // The third argument takes the URLs the view asks to open; here they are only collected in
    // `openedURLs`.
    AuthGateView& make()
    {
        view = std::make_unique<AuthGateView>(recording->store, context,
                                              [this](const QUrl& url) { openedURLs << url; });
        view->resize(900, 720);
        view->show();
        return *view;
    }

    // Finds a widget by object name; the result is null when no child of that name and type
    // exists.
    template <class W>
    W* find(const char* name) const
    {
        return view->findChild<W*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QLineEdit* field(const char* name) const { return find<QLineEdit>(name); }
    bool visible(const char* name) const
    {
        auto* widget = find<QWidget>(name);
        return widget && widget->isVisible();
    }
    // Counts the SignIn actions recorded so far; none of them changes the state.
    std::size_t signIns() const { return recording->sentOf<SignIn>().size(); }
    // Sets the status and message together. The message defaults to nullopt, so every call also
    // clears an earlier message.
    void status(AuthStatus status, std::optional<QString> message = std::nullopt)
    {
        recording->setState([&](AppFeature::State& s) {
            s.authStatus = status;
            s.authMessage = message;
        });
    }

    // Held by pointer so that it can be built from the initial state prepared in the constructor
    // body.
    std::unique_ptr<RecordingStore> recording;
    UiContext context;
    QList<QUrl> openedURLs;
    std::unique_ptr<AuthGateView> view;
};

TEST_F(SignInScreenTest, PasswordMethodSubmitsOnceEmailAndPasswordAreTyped)
{
    make();
    // The method change is applied to the state by `respond`, which shows the password field and
    // hint and hides the consent box.
    QTest::mouseClick(button("auth-method-password"), Qt::LeftButton);
    ASSERT_EQ(recording->sentOf<UpdateAuthMethod>().size(), 1u);
    EXPECT_EQ(recording->sentOf<UpdateAuthMethod>()[0].method, AuthMethod::password);
    EXPECT_TRUE(visible("auth-password-field"));
    EXPECT_TRUE(visible("auth-password-hint"));
    EXPECT_FALSE(visible("auth-consent-checkbox"));
    EXPECT_EQ(button("auth-submit-button")->text(), QStringLiteral("Sign in"));
    EXPECT_FALSE(button("auth-submit-button")->isEnabled());

    QTest::keyClicks(field("auth-email-field"), QStringLiteral("dev@example.com"));
    // With the password method, an e-mail alone does not enable submit.
    EXPECT_FALSE(button("auth-submit-button")->isEnabled());
    QTest::keyClicks(field("auth-password-field"), QStringLiteral("hunter22"));
    EXPECT_EQ(recording->store.state().authEmail, QStringLiteral("dev@example.com"));
    EXPECT_EQ(recording->store.state().authPassword, QStringLiteral("hunter22"));
    EXPECT_EQ(field("auth-password-field")->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(button("auth-submit-button")->isEnabled());
    saveScreenshot(view.get(), QStringLiteral("signin-password"));

    // The button and Return in the password field each send one SignIn. The form stays filled
    // because the store does not apply SignIn, so the second press still counts.
    QTest::mouseClick(button("auth-submit-button"), Qt::LeftButton);
    EXPECT_EQ(signIns(), 1u);
    QTest::keyClick(field("auth-password-field"), Qt::Key_Return);
    EXPECT_EQ(signIns(), 2u);
}

TEST_F(SignInScreenTest, MagicLinkWaitsForTheConsent)
{
    make();
    EXPECT_TRUE(visible("auth-consent-checkbox"));
    EXPECT_FALSE(visible("auth-password-field"));
    EXPECT_EQ(button("auth-submit-button")->text(), QStringLiteral("Continue"));
    QTest::keyClicks(field("auth-email-field"), QStringLiteral("dev@example.com"));
    EXPECT_FALSE(button("auth-submit-button")->isEnabled());
    // Without consent, Return in the e-mail field sends nothing.
    QTest::keyClick(field("auth-email-field"), Qt::Key_Return);
    EXPECT_EQ(signIns(), 0u);

    QTest::mouseClick(find<QCheckBox>("auth-consent-checkbox"), Qt::LeftButton);
    EXPECT_TRUE(recording->store.state().authConsentGiven);
    EXPECT_TRUE(button("auth-submit-button")->isEnabled());
    saveScreenshot(view.get(), QStringLiteral("signin-magic-link"));
    QTest::keyClick(field("auth-email-field"), Qt::Key_Return);
    EXPECT_EQ(signIns(), 1u);

    // The consent sentence ticks the box too.
    QTest::mouseClick(find<QLabel>("auth-consent-text"), Qt::LeftButton);
    // The box was ticked above, so clicking the sentence toggles the consent back to false.
    EXPECT_FALSE(recording->store.state().authConsentGiven);

    QTest::mouseClick(button("auth-privacy-link"), Qt::LeftButton);
    // The privacy link goes through the open-URL callback and sends no store action.
    EXPECT_EQ(openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://dorvane.is/privacy/"))});
}

TEST_F(SignInScreenTest, BlankEmailOrARunningRequestSubmitsNothing)
{
    make();
    // The state is set directly. A whitespace-only e-mail blocks submit even with a password
    // present.
    recording->setState([](AppFeature::State& s) {
        s.authMethod = AuthMethod::password;
        s.authEmail = QStringLiteral("   ");
        s.authPassword = QStringLiteral("secret");
    });
    EXPECT_FALSE(button("auth-submit-button")->isEnabled());
    QTest::keyClick(field("auth-password-field"), Qt::Key_Return);
    EXPECT_EQ(signIns(), 0u);

    recording->setState([](AppFeature::State& s) { s.authEmail = QStringLiteral("dev@example.com"); });
    // While the sign-in runs, submit is disabled but the fields stay editable, and Return in
    // either field sends nothing.
    status(AuthStatus::signingInWithPassword);
    EXPECT_FALSE(button("auth-submit-button")->isEnabled());
    EXPECT_TRUE(field("auth-email-field")->isEnabled());
    EXPECT_TRUE(visible("auth-signing-in-row"));
    QTest::keyClick(field("auth-email-field"), Qt::Key_Return);
    QTest::keyClick(field("auth-password-field"), Qt::Key_Return);
    EXPECT_EQ(signIns(), 0u);
}

TEST_F(SignInScreenTest, WaitingPanelNamesTheAddressAndResends)
{
    make();
    recording->setState([](AppFeature::State& s) {
        s.authEmail = QStringLiteral("dev@example.com");
        s.authConsentGiven = true;
    });
    // While the link is being sent, the form stays visible with submit disabled.
    status(AuthStatus::sendingMagicLink);
    EXPECT_TRUE(visible("auth-sending-row"));
    EXPECT_TRUE(visible("auth-form"));
    EXPECT_FALSE(button("auth-submit-button")->isEnabled());
    saveScreenshot(view.get(), QStringLiteral("signin-sending"));

    // Awaiting the link swaps the form for the waiting panel, whose text names the e-mail from the
    // state.
    status(AuthStatus::awaitingLink);
    EXPECT_FALSE(visible("auth-form"));
    EXPECT_FALSE(visible("auth-sending-row"));
    ASSERT_TRUE(visible("auth-waiting-panel"));
    EXPECT_TRUE(find<QLabel>("auth-waiting-text")->text().contains(QStringLiteral("dev@example.com")));
    EXPECT_TRUE(button("auth-resend-button")->isEnabled());
    EXPECT_TRUE(button("auth-use-another-email-button")->isEnabled());
    saveScreenshot(view.get(), QStringLiteral("signin-waiting"));

    // Resend and "use another email" each send their own action, once per click.
    QTest::mouseClick(button("auth-resend-button"), Qt::LeftButton);
    EXPECT_EQ(recording->sentOf<ResendMagicLink>().size(), 1u);
    QTest::mouseClick(button("auth-use-another-email-button"), Qt::LeftButton);
    EXPECT_EQ(recording->sentOf<UseAnotherEmail>().size(), 1u);
}

TEST_F(SignInScreenTest, MessageShowsRedOnlyWhenFailed)
{
    make();
    auto* message = find<QLabel>("auth-message");
    // An empty message string counts as no message, so the label stays hidden.
    status(AuthStatus::signedOut, QString());
    EXPECT_FALSE(message->isVisible());

    status(AuthStatus::signedOut, QStringLiteral("Signed out."));
    EXPECT_TRUE(message->isVisible());
    // Only the failed status adds the style fragment tested here; a plain signed-out note shows
    // without it.
    EXPECT_FALSE(message->styleSheet().contains(QStringLiteral("rgba(255, 69, 58")));

    status(AuthStatus::failed, QStringLiteral("Email or password is incorrect."));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Email or password is incorrect."));
    EXPECT_TRUE(message->styleSheet().contains(QStringLiteral("rgba(255, 69, 58")));
    EXPECT_TRUE(visible("auth-form"));
    saveScreenshot(view.get(), QStringLiteral("signin-failed"));
}

TEST_F(SignInScreenTest, RestoringShowsOnlyItsRow)
{
    make();
    status(AuthStatus::restoring);
    // While restoring, only its row shows: the form, the panels, the progress rows and the message
    // are all hidden.
    EXPECT_TRUE(visible("auth-restoring-row"));
    for (const char* hidden : {"auth-form", "auth-waiting-panel", "auth-sending-row", "auth-signing-in-row",
                               "auth-message"})
        EXPECT_FALSE(visible(hidden)) << hidden;
}

// In every theme, under the application palette as the app sets it: the consent box, the fields and
// the method buttons stand out from the panel at 3:1, and text on the accent (the selected method,
// Continue) reads at 4.5:1.
TEST_F(SignInScreenTest, EveryThemeShowsItsControlsAndReadsOnTheAccent)
{
    // The application palette is saved here and restored after the loop.
    const QPalette appPalette = QApplication::palette();
    make();
    // The e-mail is typed once, so ticking the consent in each round is enough to enable Continue.
    QTest::keyClicks(field("auth-email-field"), QStringLiteral("dev@example.com"));
    for (const AppTheme& theme : AppTheme::allThemes()) {
        SCOPED_TRACE(theme.id.toStdString());
        QApplication::setPalette(ThemeStyle::palette(theme));
        context.setTheme(theme);
        const QColor panel = theme.backgroundPanel.qColor();
        const QColor accent = theme.accent.qColor();
        auto* consent = find<QCheckBox>("auth-consent-checkbox");
        // The previous round ticked the consent box, so each round first clears it, checks the
        // clear box, and then ticks it again.
        recording->setState([](AppFeature::State& s) { s.authConsentGiven = false; });
        saveScreenshot(view.get(), QStringLiteral("signin-%1").arg(theme.id));

        EXPECT_GE(contrasttest::best(contrasttest::shown(view.get(), consent), panel), 3.0) << "the clear consent box";
        const QImage email = contrasttest::shown(view.get(), field("auth-email-field"));
        EXPECT_GE(contrasttest::best(email, panel, contrasttest::leftEdge(email)), 3.0) << "the e-mail field's outline";
        const QImage other = contrasttest::shown(view.get(), button("auth-method-password"));
        EXPECT_GE(contrasttest::best(other, panel, contrasttest::leftEdge(other)), 3.0) << "the other method's outline";
        // The magic link is the default method, so its button is the one filled with the accent.
        const QImage selected = contrasttest::shown(view.get(), button("auth-method-magicLink"));
        EXPECT_GE(contrasttest::best(selected, accent, contrasttest::inside(selected)), 4.5) << "the selected method";

        QTest::mouseClick(consent, Qt::LeftButton);
        ASSERT_TRUE(button("auth-submit-button")->isEnabled());
        EXPECT_GE(contrasttest::best(contrasttest::shown(view.get(), consent), panel), 3.0) << "the ticked consent box";
        const QImage submit = contrasttest::shown(view.get(), button("auth-submit-button"));
        EXPECT_GE(contrasttest::best(submit, accent, contrasttest::inside(submit)), 4.5) << "Continue";
    }
    QApplication::setPalette(appPalette);
}

TEST_F(SignInScreenTest, RussianTexts)
{
    // The language is set before the view is built, so the first texts come out in Russian.
    context.setLanguage(AppLanguage::ru);
    make();
    // The magic-link button and the e-mail placeholder keep the same text in Russian.
    EXPECT_EQ(button("auth-method-magicLink")->text(), QStringLiteral("Magic link"));
    EXPECT_EQ(button("auth-method-password")->text(), QStringLiteral("Пароль"));
    EXPECT_EQ(button("auth-submit-button")->text(), QStringLiteral("Продолжить"));
    EXPECT_EQ(field("auth-email-field")->placeholderText(), QStringLiteral("Email"));
    EXPECT_EQ(find<QLabel>("auth-tagline")->text(), QStringLiteral("AI-кодинг без лишнего"));
    saveScreenshot(view.get(), QStringLiteral("signin-magic-link-ru"));

    recording->setState([](AppFeature::State& s) { s.authMethod = AuthMethod::password; });
    EXPECT_EQ(button("auth-submit-button")->text(), QStringLiteral("Войти"));
    EXPECT_EQ(field("auth-password-field")->placeholderText(), QStringLiteral("Пароль"));
    saveScreenshot(view.get(), QStringLiteral("signin-password-ru"));

    // Switching back relabels the existing view at once, including the submit text for the
    // password method now in the state.
    context.setLanguage(AppLanguage::en);
    EXPECT_EQ(button("auth-submit-button")->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(button("auth-method-password")->text(), QStringLiteral("Password"));
}

} // namespace

} // namespace sign_in_screen_tests
