// The settings sheet and its sections (account, usage, password, appearance, engine, developer
// mode), offscreen against a recording store.

#include "ContrastTestSupport.h"
#include "SettingsTestSupport.h"
#include "TestCloudServer.h"
#include "WidgetScreenshot.h"

#include "Settings/SettingsFormat.h"
#include "Settings/SettingsSheet.h"
#include "Settings/SettingsTexts.h"
#include "Settings/ThemeTile.h"
#include "Shell/RootView.h"
#include "Shell/RootViewSettingsSheet.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace settings_sheet_tests {

using namespace AppFeature::actions;
using AppFeature::PasswordStatus;

namespace {

// Below 1,000 a count prints plainly, negatives too; thousands round to whole K, so 1,499 gives
// 1K, 1,501 gives 2K and 999,999 gives 1000K without moving to M; from 1,000,000 it shows one
// decimal of M, so 1,260,000 gives 1.3M.
TEST(SettingsFormatTest, FormatTokens)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},          {-5, "-5"},          {999, "999"},          {1'000, "1K"},
        {1'499, "1K"},     {1'501, "2K"},       {999'999, "1000K"},    {1'000'000, "1.0M"},
        {1'260'000, "1.3M"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(SettingsFormat::formatTokens(count), QString::fromLatin1(text)) << count;
}

// Each key falls back by itself: a missing short version gives 1.0, and a build number stored as
// the integer 317 rather than a string counts as missing and gives 1.
TEST(SettingsFormatTest, VersionTextFallsBackPerKey)
{
    EXPECT_EQ(SettingsFormat::versionText({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.4.1")},
                                           {QStringLiteral("CFBundleVersion"), QStringLiteral("317")}}),
              QStringLiteral("v2.4.1 (317)"));
    EXPECT_EQ(SettingsFormat::versionText({{QStringLiteral("CFBundleVersion"), 317}}), QStringLiteral("v1.0 (1)"));
    EXPECT_EQ(SettingsFormat::versionText({}), QStringLiteral("v1.0 (1)"));
}

// The user id comes from the cloud; the proposed name must stay one plain file name.
TEST(SettingsFormatTest, ExportFileNameIsOneSafeName)
{
    EXPECT_EQ(SettingsFormat::exportFileName(QStringLiteral("u-42")), QStringLiteral("queltcode-u-42.zip"));
    // Ids with traversal, both path separators, a newline, a NUL, a right-to-left override mark, a
    // bare ".." and the empty string; each must still give a name with the prefix and suffix, no
    // separator or "..", and only printable characters.
    const QString hostile[] = {QStringLiteral("../../.ssh/authorized_keys"), QStringLiteral("a/b\\c"),
                               QStringLiteral("x\ny") + QChar(0) + QStringLiteral("z") + QChar(0x202E), QStringLiteral(".."), QString()};
    for (const QString& id : hostile) {
        const QString name = SettingsFormat::exportFileName(id);
        EXPECT_TRUE(name.startsWith(QStringLiteral("queltcode-")) && name.endsWith(QStringLiteral(".zip"))) << name.toStdString();
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral(".."))) << name.toStdString();
        for (const QChar c : name)
            EXPECT_TRUE(c.isPrint()) << name.toStdString();
    }
}

// Every snapshot has the pro tier and 12,345 requests; a plan is attached only when included has a
// value, so nullopt stands for no plan.
CloudDashboardSnapshot snapshot(qint64 used, std::optional<qint64> included, std::optional<UsageBudgetState> budget)
{
    CloudDashboardSnapshot s;
    s.usage.summary.totalTokens = used;
    s.usage.summary.totalRequests = 12345;
    s.usage.summary.budgetState = budget;
    if (included) {
        PlanDefinition plan;
        plan.monthlyIncludedTokens = *included;
        s.usage.plan = plan;
    }
    Subscription subscription;
    subscription.tier = BillingTier::pro;
    s.subscription = subscription;
    return s;
}

// Magic link is always a provider; adding password switches the password section from creating to
// changing.
CloudAuthProfile profile(bool withPassword)
{
    CloudAuthProfile p;
    p.userId = QStringLiteral("u-42");
    p.primaryEmail = QStringLiteral("dev@example.com");
    p.providers = {CloudAuthProvider::magicLink};
    if (withPassword)
        p.providers.push_back(CloudAuthProvider::password);
    return p;
}

class SettingsSheetTest : public ::testing::Test {
protected:
    SettingsSheetTest()
    {
        AppFeature::State initial;
        initial.language = AppLanguage::en;
        initial.authEmail = QStringLiteral("typed@example.com");
        recording = std::make_unique<RecordingStore>(initial);
        recording->respond = settingstest::applyFormActions;
    }

    SettingsSheet& make()
    {
        // The dismiss callback only counts, so a test can tell a dismissal from a sent action.
        sheet = std::make_unique<SettingsSheet>(recording->store, context, [this] { ++dismissals; },
                                                recorder.environment());
        sheet->resize(440, 620);
        sheet->show();
        return *sheet;
    }
    // Changes the recording store's state, which the shown sheet then renders.
    void set(std::function<void(AppFeature::State&)> change) { recording->setState(std::move(change)); }

    template <class W>
    W* find(const char* name) const
    {
        return sheet->findChild<W*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    bool visible(const char* name) const
    {
        auto* widget = find<QWidget>(name);
        // Null-safe; isVisible is true only when the widget and all its ancestors are shown, which
        // make() ensures for the sheet.
        return widget && widget->isVisible();
    }
    // Grabs one section alone (the sheet scrolls), for a person to look at.
    void shoot(const char* section, const QString& name)
    {
        if (auto* widget = find<QWidget>(section))
            saveScreenshot(widget, name);
    }

    settingstest::SettingsRecorder recorder;
    std::unique_ptr<RecordingStore> recording;
    UiContext context;
    int dismissals = 0;
    std::unique_ptr<SettingsSheet> sheet;
};

TEST_F(SettingsSheetTest, HeaderFooterAndDone)
{
    make();
    EXPECT_EQ(text("settings-title"), QStringLiteral("Settings"));
    EXPECT_EQ(text("settings-version"), QStringLiteral("v2.4.1 (317)"));
    QTest::mouseClick(button("settings-done-button"), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
    // Done only calls the dismiss callback and sends no action.
    EXPECT_TRUE(recording->sent.empty());
    saveScreenshot(sheet.get(), QStringLiteral("settings-sheet-top"));
}

TEST_F(SettingsSheetTest, AccountShowsEmailTierAndSignsOut)
{
    make();
    // No profile: the typed e-mail; no dashboard: no tier.
    EXPECT_EQ(text("settings-account-email"), QStringLiteral("typed@example.com"));
    EXPECT_FALSE(visible("settings-account-subscription-row"));
    EXPECT_FALSE(visible("settings-usage-section"));

    set([](AppFeature::State& s) {
        s.authProfile = profile(false);
        s.cloudSnapshot = snapshot(1'260'000, 5'000'000, UsageBudgetState::ok);
    });
    EXPECT_EQ(text("settings-account-email"), QStringLiteral("dev@example.com"));
    EXPECT_EQ(text("settings-account-subscription"), QStringLiteral("Pro"));
    EXPECT_TRUE(visible("settings-usage-section"));
    shoot("settings-account-section", QStringLiteral("settings-account"));

    set([](AppFeature::State& s) {
        // With neither a profile nor a typed e-mail, the e-mail row hides and the plain
        // authenticated line shows instead.
        s.authProfile.reset();
        s.authEmail.clear();
    });
    EXPECT_FALSE(visible("settings-account-email-row"));
    EXPECT_TRUE(visible("settings-account-authenticated"));

    QTest::mouseClick(button("settings-sign-out-button"), Qt::LeftButton);
    EXPECT_EQ(recording->sentOf<SignOut>().size(), 1u);
}

TEST_F(SettingsSheetTest, UsageAmountBarAndRequests)
{
    make();
    // The bar's values run in thousandths of the plan: 1,260,000 of 5,000,000 gives 252, 4,000 of
    // 5,000 gives 800, and 9,000 of 5,000 stops at 1000.
    struct Case {
        const char* name;
        qint64 used;
        std::optional<qint64> included;
        std::optional<UsageBudgetState> budget;
        const char* amount;
        bool bar;
        int value;
        QColor tint;
    } cases[] = {
        {"no plan", 999, std::nullopt, std::nullopt, "999 tokens used", false, 0, {}},
        {"plan of zero", 1'500, 0, UsageBudgetState::ok, "2K tokens used", false, 0, {}},
        {"within plan", 1'260'000, 5'000'000, UsageBudgetState::ok, "1.3M tokens used of 5.0M", true, 252,
         context.theme().accent.qColor()},
        {"soft limit", 4'000, 5'000, UsageBudgetState::softLimit, "4K tokens used of 5K", true, 800, QColor(255, 159, 10)},
        {"over, hard limit", 9'000, 5'000, UsageBudgetState::hardLimit, "9K tokens used of 5K", true, 1000,
         QColor(255, 69, 58)},
    };
    for (const Case& c : cases) {
        set([&](AppFeature::State& s) { s.cloudSnapshot = snapshot(c.used, c.included, c.budget); });
        EXPECT_EQ(text("settings-usage-amount"), QString::fromLatin1(c.amount)) << c.name;
        auto* bar = find<QProgressBar>("settings-usage-bar");
        EXPECT_EQ(bar->isVisible(), c.bar) << c.name;
        if (c.bar) {
            EXPECT_EQ(bar->value(), c.value) << c.name;
            // The tint follows the budget state: the theme's accent when ok, then fixed colours
            // for the soft and the hard limit.
            EXPECT_EQ(bar->property("tint").toString(), c.tint.name()) << c.name;
        }
        // The request count is shown as the raw number, not shortened like the tokens.
        EXPECT_EQ(text("settings-usage-requests"), QStringLiteral("12345")) << c.name;
    }
    shoot("settings-usage-section", QStringLiteral("settings-usage"));
}

TEST_F(SettingsSheetTest, CreatePasswordNeedsBothNewDrafts)
{
    make();
    set([](AppFeature::State& s) { s.authProfile = profile(false); });
    EXPECT_FALSE(visible("settings-current-password-field"));
    EXPECT_FALSE(visible("settings-remove-password-button"));
    auto* save = button("settings-save-password-button");
    EXPECT_EQ(save->text(), QStringLiteral("Create password"));
    // With no password set, saving needs only the new and confirm drafts to be non-empty.
    EXPECT_FALSE(save->isEnabled());

    QTest::keyClicks(find<QLineEdit>("settings-new-password-field"), QStringLiteral("short"));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(find<QLineEdit>("settings-confirm-password-field"), QStringLiteral("other"));
    EXPECT_TRUE(save->isEnabled()) << "length and agreement are the reducer's to check";
    EXPECT_EQ(recording->store.state().newPasswordDraft, QStringLiteral("short"));
    EXPECT_EQ(find<QLineEdit>("settings-new-password-field")->echoMode(), QLineEdit::Password);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(recording->sentOf<SavePassword>().size(), 1u);

    set([](AppFeature::State& s) {
        // A failed status shows the reducer's message, in the error tint the test looks for.
        s.passwordStatus = PasswordStatus::failed;
        s.passwordMessage = QStringLiteral("Password must be at least 8 characters.");
    });
    EXPECT_TRUE(visible("settings-password-message"));
    EXPECT_TRUE(find<QLabel>("settings-password-message")->styleSheet().contains(QStringLiteral("rgba(255, 69, 58")));
    shoot("settings-password-section", QStringLiteral("settings-password-create"));
}

TEST_F(SettingsSheetTest, ChangeAndRemovePassword)
{
    make();
    set([](AppFeature::State& s) {
        s.authProfile = profile(true);
        s.newPasswordDraft = QStringLiteral("new-secret-1");
        s.confirmPasswordDraft = QStringLiteral("new-secret-1");
    });
    auto* save = button("settings-save-password-button");
    EXPECT_EQ(save->text(), QStringLiteral("Change password"));
    EXPECT_TRUE(visible("settings-current-password-field"));
    // With a password set, the current one is also required.
    EXPECT_FALSE(save->isEnabled()) << "a set password needs the current one";
    set([](AppFeature::State& s) { s.currentPasswordDraft = QStringLiteral("old-secret"); });
    EXPECT_TRUE(save->isEnabled());
    // A draft set in the state is pushed into the field.
    EXPECT_EQ(find<QLineEdit>("settings-current-password-field")->text(), QStringLiteral("old-secret"));

    set([](AppFeature::State& s) { s.passwordStatus = PasswordStatus::saving; });
    // While saving, both save and remove are disabled.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(button("settings-remove-password-button")->isEnabled());
    EXPECT_TRUE(visible("settings-password-saving-row"));
    shoot("settings-password-section", QStringLiteral("settings-password-saving"));

    set([](AppFeature::State& s) {
        s.passwordStatus = PasswordStatus::idle;
        s.currentPasswordDraft.clear();
    });
    // Answers are taken in order, one per question: the first removal is cancelled, the second
    // confirmed.
    recorder.confirmAnswers = {false, true};
    QTest::mouseClick(button("settings-remove-password-button"), Qt::LeftButton);
    EXPECT_TRUE(recording->sentOf<RemovePassword>().empty()) << "Cancel sends nothing";
    QTest::mouseClick(button("settings-remove-password-button"), Qt::LeftButton);
    EXPECT_EQ(recording->sentOf<RemovePassword>().size(), 1u) << "sent even with an empty current password";
    EXPECT_EQ(recorder.confirmTitles, QStringList(2, QStringLiteral("Remove password?")));
}

TEST_F(SettingsSheetTest, AppearanceSendsEveryChoice)
{
    make();
    auto tiles = sheet->findChildren<ThemeTile*>();
    // Eight themes, each with one tile; midnight is the one selected at start.
    ASSERT_EQ(tiles.size(), 8);
    auto* midnight = find<ThemeTile>("settings-theme-midnight");
    EXPECT_TRUE(midnight->isSelected());
    QTest::mouseClick(find<ThemeTile>("settings-theme-dracula"), Qt::LeftButton);
    QTest::mouseClick(find<ThemeTile>("settings-theme-dracula"), Qt::LeftButton);
    // Clicking the selected tile again sends again; the sheet does not filter repeats.
    ASSERT_EQ(recording->sentOf<SetTheme>().size(), 2u);
    EXPECT_EQ(recording->sentOf<SetTheme>()[1].themeID, QStringLiteral("dracula"));
    EXPECT_TRUE(find<ThemeTile>("settings-theme-dracula")->isSelected());
    EXPECT_FALSE(midnight->isSelected());

    auto* english = button("settings-language-en");
    EXPECT_EQ(english->text(), QStringLiteral("English"));
    EXPECT_EQ(button("settings-language-ru")->text(), QStringLiteral("Русский"));
    EXPECT_TRUE(english->isChecked());
    QTest::mouseClick(english, Qt::LeftButton);
    EXPECT_TRUE(english->isChecked());
    QTest::mouseClick(button("settings-language-ru"), Qt::LeftButton);
    // The click on the already checked English also sent an action, hence two.
    ASSERT_EQ(recording->sentOf<SetLanguage>().size(), 2u);
    EXPECT_EQ(recording->sentOf<SetLanguage>()[1].language, AppLanguage::ru);
    EXPECT_TRUE(button("settings-language-ru")->isChecked());
    shoot("settings-appearance-section", QStringLiteral("settings-appearance"));
}

TEST_F(SettingsSheetTest, EngineAndDeveloperMode)
{
    make();
    // Without a ready engine the status reads Starting and the version row hides.
    EXPECT_EQ(text("settings-engine-status"), QStringLiteral("Starting..."));
    EXPECT_FALSE(visible("settings-engine-version-row"));
    EXPECT_EQ(text("settings-engine-sse"), QStringLiteral("Disconnected"));
    set([](AppFeature::State& s) {
        s.sidecarReady = true;
        s.sseConnected = true;
        SidecarRuntimeDescriptor descriptor;
        descriptor.apiVersion = QStringLiteral("1.2.27");
        s.runtimeDescriptor = descriptor;
    });
    EXPECT_EQ(text("settings-engine-status"), QStringLiteral("Running"));
    // The version line is the descriptor's apiVersion with a fixed prefix.
    EXPECT_EQ(text("settings-engine-version"), QStringLiteral("OpenCode 1.2.27"));
    EXPECT_EQ(text("settings-engine-sse"), QStringLiteral("Connected"));
    shoot("settings-engine-section", QStringLiteral("settings-engine"));

    EXPECT_FALSE(visible("settings-developer-note"));
    QTest::mouseClick(find<QCheckBox>("settings-developer-toggle"), Qt::LeftButton);
    ASSERT_EQ(recording->sentOf<SetDeveloperMode>().size(), 1u);
    EXPECT_TRUE(recording->sentOf<SetDeveloperMode>()[0].enabled);
    EXPECT_TRUE(visible("settings-developer-note"));
    shoot("settings-developer-section", QStringLiteral("settings-developer"));
}

// The root view applies the language; the open sheet relabels at once.
TEST_F(SettingsSheetTest, RussianRelabelsTheOpenSheet)
{
    set([](AppFeature::State& s) {
        s.authProfile = profile(true);
        s.cloudSnapshot = snapshot(1'260'000, std::nullopt, std::nullopt);
    });
    make();
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(text("settings-title"), QStringLiteral("Настройки"));
    EXPECT_EQ(button("settings-done-button")->text(), QStringLiteral("Готово"));
    EXPECT_EQ(find<QGroupBox>("settings-account-section")->title(), QStringLiteral("Аккаунт"));
    EXPECT_EQ(button("settings-sign-out-button")->text(), QStringLiteral("Выйти"));
    // Without a plan the Russian usage line drops the word for tokens.
    EXPECT_EQ(text("settings-usage-amount"), QStringLiteral("1.3M использовано"));
    EXPECT_EQ(button("settings-save-password-button")->text(), QStringLiteral("Изменить пароль"));
    EXPECT_EQ(text("settings-engine-status"), QStringLiteral("Запускается..."));
    EXPECT_EQ(find<QGroupBox>("settings-privacy-section")->title(), QStringLiteral("Данные и приватность"));
    EXPECT_EQ(button("settings-key-save-z-ai")->text(), QStringLiteral("Сохранить"));
    saveScreenshot(sheet.get(), QStringLiteral("settings-sheet-top-ru"));
    for (const char* section : {"settings-password-section", "settings-api-keys-section", "settings-developer-section",
                                "settings-privacy-section"})
        shoot(section, QStringLiteral("%1-ru").arg(QString::fromLatin1(section)));
}

TEST_F(SettingsSheetTest, ThemeRestylesTheOpenSheet)
{
    make();
    const QString before = find<QGroupBox>("settings-account-section")->styleSheet();
    // Changing the context's theme restyles the existing widgets without rebuilding the sheet.
    context.setTheme(AppTheme::nord());
    const QString after = find<QGroupBox>("settings-account-section")->styleSheet();
    EXPECT_NE(before, after);
    EXPECT_TRUE(after.contains(QStringLiteral("rgba(59, 66, 82")));
    saveScreenshot(sheet.get(), QStringLiteral("settings-sheet-top-nord"));
}

// Through the window: the tile's action reaches the state, the root view applies the theme, and
// the open sheet and the window restyle.
TEST_F(SettingsSheetTest, ThemeTileRestylesTheWindow)
{
    set([](AppFeature::State& s) {
        s.hasCompletedOnboarding = true;
        s.authStatus = AppFeature::AuthStatus::authenticated;
    });
    // Only the settings screen is real; the others stay placeholders.
    RootViewScreens screens = RootViewScreens::placeholders();
    screens.settings = [this](AppStore& store, UiContext& ui, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
        return new SettingsSheet(store, ui, std::move(dismiss), recorder.environment(), parent);
    };
    RootView root(recording->store, context, screens, RootViewEnvironment::live());
    root.resize(1200, 760);
    root.show();
    set([](AppFeature::State& s) { s.showSettings = true; });
    ASSERT_TRUE(root.settingsSheet());
    auto* tile = root.settingsSheet()->findChild<ThemeTile*>(QStringLiteral("settings-theme-nord"));
    ASSERT_TRUE(tile);
    // Taken before the click, to show that the whole window changed and not just the sheet.
    const QImage before = root.grab().toImage();
    QTest::mouseClick(tile, Qt::LeftButton);

    EXPECT_EQ(recording->store.state().themeID, QStringLiteral("nord"));
    EXPECT_EQ(context.theme().id, QStringLiteral("nord"));
    EXPECT_TRUE(tile->isSelected());
    EXPECT_TRUE(root.settingsSheet()->findChild<QGroupBox*>(QStringLiteral("settings-account-section"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(59, 66, 82")));
    EXPECT_NE(root.grab().toImage(), before) << "the window behind the sheet restyles too";
    saveScreenshot(root.settingsSheet(), QStringLiteral("settings-sheet-in-window-nord"));
}

// In its dialog, Return in a field presses no button: not Sign Out, not a save, not Done.
TEST_F(SettingsSheetTest, ReturnInTheDialogPressesNothing)
{
    set([](AppFeature::State& s) {
        s.authProfile = profile(false);
        s.newPasswordDraft = QStringLiteral("new-secret-1");
        s.confirmPasswordDraft = QStringLiteral("new-secret-1");
        CloudDashboardContext cloudContext;
        cloudContext.userID = QStringLiteral("u-42");
        s.setCloudContext(cloudContext);
    });
    // The sheet sits in the dialog the app uses; Return in a dialog field normally presses its
    // default button, which this test rules out.
    RootViewSettingsSheet dialog(context, nullptr);
    dialog.setContent(new SettingsSheet(recording->store, context, [this] { ++dismissals; }, recorder.environment()));
    dialog.show();
    for (const char* name : {"settings-new-password-field", "settings-confirm-password-field", "settings-key-field-z-ai"}) {
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_TRUE(recording->sent.empty());
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(dialog.isVisible());
}

// ---- account operations, confirmations and the sheet's lifetime -------------------------------

CloudDashboardContext cloudContext(const QUrl& baseURL)
{
    CloudDashboardContext context;
    context.baseURL = baseURL;
    context.userID = QStringLiteral("u-42");
    context.accessToken = QStringLiteral("access-1");
    return context;
}

// The state closes the sheet (a sign-out ending) while a confirmation of the sheet is up, as the
// app shows it: the sheet and its question go, nothing is sent and nothing is freed twice.
TEST_F(SettingsSheetTest, TheStateClosesTheSheetUnderEachOpenConfirmation)
{
    const struct {
        const char* button;
        const char* title;
        const char* screenshot;
    } rows[] = {
        {"settings-remove-password-button", "Remove password?", "settings-confirm-remove-password"},
        {"settings-delete-account-button", "Delete account?", "settings-confirm-delete-account"},
    };
    set([](AppFeature::State& s) {
        s.hasCompletedOnboarding = true;
        s.authStatus = AppFeature::AuthStatus::authenticated;
        s.authProfile = profile(true);
        s.setCloudContext(cloudContext(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
    });
    RootViewScreens screens = RootViewScreens::placeholders();
    // The live confirm shows a real message box that runs its own event loop, unlike the
    // recorder's.
    screens.settings = [this](AppStore& store, UiContext& ui, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
        SettingsEnvironment environment = recorder.environment();
        environment.confirm = SettingsEnvironment::live().confirm;
        return new SettingsSheet(store, ui, std::move(dismiss), environment, parent);
    };
    RootView root(recording->store, context, screens, RootViewEnvironment::live());
    root.resize(1200, 760);
    root.show();

    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        set([](AppFeature::State& s) { s.showSettings = true; });
        QPointer<RootViewSettingsSheet> sheet = root.settingsSheet();
        ASSERT_TRUE(sheet);
        QString asked;
        bool closed = false;
        // Runs once the question is up, inside whatever loop shows it.
        QTimer::singleShot(0, &root, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    asked = box->text();
                    saveScreenshot(box, QString::fromLatin1(row.screenshot));
                }
            set([](AppFeature::State& s) { s.showSettings = false; });
            closed = true;
        });
        QTest::mouseClick(sheet->findChild<QPushButton*>(QString::fromLatin1(row.button)), Qt::LeftButton);
        // The QPointer turns null once the sheet is destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !sheet; }, 20'000));
        EXPECT_EQ(asked, QString::fromLatin1(row.title));
        // Deletions queued with deleteLater run here, so the check below sees only widgets still
        // alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMessageBox*>(window)) << "the question went with the sheet";
    }
    EXPECT_TRUE(recording->sentOf<RemovePassword>().empty());
    EXPECT_TRUE(recording->sentOf<SignOut>().empty());
    // Closing from the state sends nothing back, not even the sheet's own presentation change.
    EXPECT_TRUE(recording->sentOf<SetSettingsPresented>().empty());
}

// A question still open when the sheet goes is never acted on, whatever answer comes later.
TEST_F(SettingsSheetTest, AnAnswerAfterTheSheetWentDoesNothing)
{
    set([](AppFeature::State& s) {
        s.authProfile = profile(true);
        s.setCloudContext(cloudContext(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
    });
    // The recorder keeps each answer callback instead of answering, so the test can answer after
    // the sheet is gone.
    recorder.holdAnswers = true;
    make();
    QTest::mouseClick(button("settings-remove-password-button"), Qt::LeftButton);
    QTest::mouseClick(button("settings-delete-account-button"), Qt::LeftButton);
    ASSERT_EQ(recorder.heldAnswers.size(), 2u);
    // The sheet goes while both questions are still open.
    sheet.reset();
    for (const auto& answer : recorder.heldAnswers)
        answer(true);
    EXPECT_TRUE(recording->sent.empty());
    EXPECT_EQ(recorder.confirmTitles, (QStringList{QStringLiteral("Remove password?"), QStringLiteral("Delete account?")}));
}

// From "Sign Out" until the sheet closes, and while a deletion request runs, nothing else that
// acts on the account can start: its buttons are disabled and ask nothing.
TEST_F(SettingsSheetTest, AccountButtonsStayDisabledWhileSignOutOrDeletionIsUnderWay)
{
    TestCloudServer cloud;
    // The deletion request never gets an answer, so it stays under way for the rest of the test.
    cloud.hang("DELETE", "v1/me");
    const char* accountButtons[] = {"settings-sign-out-button", "settings-remove-password-button",
                                    "settings-delete-account-button", "settings-export-button"};
    const struct {
        const char* name;
        const char* press;
        std::deque<bool> answers;
    } rows[] = {
        {"sign-out", "settings-sign-out-button", {}},
        {"deletion", "settings-delete-account-button", {true, true}},
    };
    set([&cloud](AppFeature::State& s) {
        s.authProfile = profile(true);
        s.setCloudContext(cloudContext(cloud.baseUrl()));
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds a new sheet, so the second starts with enabled buttons and no busy
        // state.
        make();
        for (const char* name : accountButtons)
            ASSERT_TRUE(button(name)->isEnabled()) << name;
        EXPECT_FALSE(sheet->isAccountBusy());
        recorder.confirmAnswers = row.answers;
        recorder.confirmTitles.clear();
        QTest::mouseClick(button(row.press), Qt::LeftButton);
        EXPECT_TRUE(sheet->isAccountBusy());
        for (const char* name : accountButtons)
            EXPECT_FALSE(button(name)->isEnabled()) << name;
        // Done stays available, so the sheet can still be closed while busy.
        EXPECT_TRUE(button("settings-done-button")->isEnabled());
        const qsizetype asked = recorder.confirmTitles.size();
        QTest::mouseClick(button("settings-remove-password-button"), Qt::LeftButton);
        QTest::mouseClick(button("settings-sign-out-button"), Qt::LeftButton);
        // Clicks on disabled buttons reach no handler, so no confirmation title is recorded.
        EXPECT_EQ(recorder.confirmTitles.size(), asked) << "no question while busy";
        shoot("settings-account-section", QStringLiteral("settings-account-busy-%1").arg(QString::fromLatin1(row.name)));
    }
    // One SignOut from the first row; the deletion runs against the cloud, which got exactly one
    // DELETE.
    EXPECT_EQ(recording->sentOf<SignOut>().size(), 1u);
    EXPECT_TRUE(recording->sentOf<RemovePassword>().empty());
    ASSERT_TRUE(cloud.waitForRequests(1, 20'000));
    EXPECT_EQ(cloud.requestCount("DELETE", "v1/me"), 1);
}

// ---- what the sheet shows ----------------------------------------------------------------------

// The text a person sees on a titled box or a button, as the platform's accessibility reads it
// (mnemonic marks taken out, as drawn).
QString shownText(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Empty when the widget has no accessible interface.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// In a button or group title a single & marks a mnemonic and is not drawn, so comparing the
// accessible name checks that the ampersand in Data & Privacy is really shown.
TEST_F(SettingsSheetTest, TitlesAndButtonsShowTheirTextAsWritten)
{
    set([](AppFeature::State& s) {
        s.authProfile = profile(true);
        s.setCloudContext(cloudContext(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
    });
    make();
    const struct {
        AppLanguage language;
        const char* privacy;
        const char* deleteButton;
    } rows[] = {
        {AppLanguage::en, "Data & Privacy", "Delete account"},
        {AppLanguage::ru, "Данные и приватность", "Удалить аккаунт"},
    };
    for (const auto& row : rows) {
        context.setLanguage(row.language);
        EXPECT_EQ(shownText(find<QGroupBox>("settings-privacy-section")), QString::fromUtf8(row.privacy));
        EXPECT_EQ(shownText(button("settings-delete-account-button")), QString::fromUtf8(row.deleteButton));
        EXPECT_EQ(shownText(find<QGroupBox>("settings-account-section")), SettingsTexts::accountGroup(row.language));
        shoot("settings-privacy-section",
              QStringLiteral("settings-privacy-title-%1").arg(appLanguage::rawValue(row.language)));
    }
}

// In every theme, under the application palette as the app sets it: the developer-mode box, the
// fields and the bordered buttons stand out at 3:1, and text on the accent (the primary password
// button, the selected language) reads at 4.5:1.
TEST_F(SettingsSheetTest, EveryThemeShowsItsControlsAndReadsOnTheAccent)
{
    // Kept so the end of the test can restore the palette this test changes for every theme.
    const QPalette appPalette = QApplication::palette();
    set([](AppFeature::State& s) {
        s.authProfile = profile(false);
        s.cloudSnapshot = snapshot(1'260'000, 5'000'000, UsageBudgetState::ok);
        s.newPasswordDraft = QStringLiteral("new-secret-1");
        s.confirmPasswordDraft = QStringLiteral("new-secret-1");
        s.setCloudContext(cloudContext(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
    });
    make();
    // Tall enough that every section is laid out and can be grabbed.
    sheet->resize(440, 2000);
    for (const AppTheme& theme : AppTheme::allThemes()) {
        SCOPED_TRACE(theme.id.toStdString());
        // The palette is set before the theme, in the order the test's header comment says the app
        // uses.
        QApplication::setPalette(ThemeStyle::palette(theme));
        context.setTheme(theme);
        const QColor panel = theme.backgroundPanel.qColor();
        const QColor accent = theme.accent.qColor();
        QWidget* host = sheet.get();

        // The developer-mode box must reach 3:1 against the theme's panel colour.
        EXPECT_GE(contrasttest::best(contrasttest::shown(host, find<QCheckBox>("settings-developer-toggle")), panel), 3.0)
            << "the developer-mode box";
        for (const char* name : {"settings-new-password-field", "settings-sign-out-button", "settings-export-button"}) {
            const QImage control = contrasttest::shown(host, find<QWidget>(name));
            EXPECT_GE(contrasttest::best(control, panel, contrasttest::leftEdge(control)), 3.0) << name;
        }
        for (const char* name : {"settings-save-password-button", "settings-language-en"}) {
            ASSERT_TRUE(button(name)->isEnabled()) << name;
            const QImage control = contrasttest::shown(host, button(name));
            // Text on the accent must reach 4.5:1.
            EXPECT_GE(contrasttest::best(control, accent, contrasttest::inside(control)), 4.5) << name;
        }
        saveScreenshot(sheet.get(), QStringLiteral("settings-sheet-%1").arg(theme.id));
    }
    QApplication::setPalette(appPalette);
}

} // namespace

} // namespace settings_sheet_tests
