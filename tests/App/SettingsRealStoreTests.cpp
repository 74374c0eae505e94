// The sign-in screen and the key settings over the live reducer: the test cloud answers the
// sign-in, the test engine is restarted with the saved key. Neither secret may reach a log line, a
// breadcrumb, a crash report or a file the run wrote.

#include "SettingsRealStore.h"
#include "WidgetScreenshot.h"

#include "Settings/APIKeysSection.h"
#include "SignIn/AuthGateView.h"
#include "Theme/UiContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace settings_real_store_tests {

using AppFeature::AuthStatus;

namespace {

// The engine boots in well under a second alone; a machine busy with other test runs is slower.
constexpr int engineBoundMs = 120'000;
// Bound for the sign-in round trip to the test cloud.
constexpr int cloudBoundMs = 30'000;

// The log member is constructed before the harness and destroyed after it.
class SettingsRealStoreTest : public ::testing::Test {
protected:
    // A secret must be absent from three places: the captured log lines, the files under the
    // private home and the temporary folder, and the reporter's breadcrumbs and sent requests.
    void expectNoTrace(const QByteArray& secret)
    {
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.toUtf8().contains(secret)) << "log: " << line.toStdString();
        EXPECT_EQ(harness.filesHolding(secret), QStringList());
        EXPECT_EQ(harness.reportsHolding(secret), QStringList());
    }

    CapturedLog log;
    settingstest::RealStoreHarness harness;
    UiContext context;
};

TEST_F(SettingsRealStoreTest, WrongPasswordShowsTheCloudsReasonInTheUsersLanguage)
{
    const QByteArray planted = "pw-planted-Zq81x";
    // The cloud answers the password sign-in with 401 and the reason invalid_credentials, which
    // the test expects the screen to show in the user's language.
    harness.cloud.fail("POST", "v1/auth/password/sign-in", 401, "invalid_credentials");
    AppFeature::State initial;
    initial.authStatus = AuthStatus::signedOut;
    initial.language = AppLanguage::ru;
    AppStore& store = harness.makeStore(initial);
    // The view takes its texts from the UI context, so the language is set there as well as in the
    // state.
    context.setLanguage(AppLanguage::ru);
    // The URL opener does nothing, so nothing outside the test is opened.
    AuthGateView view(store, context, [](const QUrl&) {});
    view.resize(900, 720);
    view.show();

    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("auth-method-password")), Qt::LeftButton);
    QTest::keyClicks(view.findChild<QLineEdit*>(QStringLiteral("auth-email-field")), QStringLiteral("dev@example.com"));
    QTest::keyClicks(view.findChild<QLineEdit*>(QStringLiteral("auth-password-field")), QString::fromLatin1(planted));
    // Return in the password field submits the form.
    QTest::keyClick(view.findChild<QLineEdit*>(QStringLiteral("auth-password-field")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return store.state().authStatus == AuthStatus::failed; }, cloudBoundMs));

    auto* message = view.findChild<QLabel*>(QStringLiteral("auth-message"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Неверный email или пароль."));
    EXPECT_TRUE(message->styleSheet().contains(QStringLiteral("rgba(255, 69, 58")));
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("auth-submit-button"))->isEnabled()) << "the form comes back";
    // The cloud received exactly the planted password, so its absence from logs, files and reports
    // below proves something.
    EXPECT_EQ(harness.cloud.lastJsonBody().value(QStringLiteral("password")).toString().toUtf8(), planted);
    saveScreenshot(&view, QStringLiteral("signin-wrong-password-ru"));

    // Flushed so any queued report reaches the local endpoint before it is searched.
    CrashReporter::flush();
    EXPECT_FALSE(CrashReportClient::shared().breadcrumbs().isEmpty()) << "the reporter records, so its check means something";
    expectNoTrace(planted);
}

TEST_F(SettingsRealStoreTest, SavedKeyReachesTheRestartedEngine)
{
    const QByteArray first = "zk-first-planted-41";
    const QByteArray second = "zk-second-planted-97";
    AppFeature::State initial;
    initial.hasCompletedOnboarding = true;
    initial.language = AppLanguage::en;
    AppStore& store = harness.makeStore(initial);
    APIKeysSection section(store, context, harness.keySync(), nullptr);
    section.show();
    auto* field = section.findChild<QLineEdit*>(QStringLiteral("settings-key-field-z-ai"));
    auto* save = section.findChild<QPushButton*>(QStringLiteral("settings-key-save-z-ai"));
    // 0 stands for no running engine: it is returned until the engine is ready and its descriptor
    // carries a pid.
    const auto enginePid = [&store]() -> qint64 {
        const auto& state = store.state();
        return state.sidecarReady && state.runtimeDescriptor && state.runtimeDescriptor->pid ? *state.runtimeDescriptor->pid : 0;
    };

    field->setText(QString::fromLatin1(first));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return enginePid() != 0; }, engineBoundMs));
    const qint64 firstPid = enginePid();
    // The check compares whole entries, so the key must appear exactly as NAME=value.
    EXPECT_TRUE(settingstest::RealStoreHarness::processEnvironment(firstPid).contains("ZHIPU_API_KEY=" + first));

    field->setText(QStringLiteral("  ") + QString::fromLatin1(second) + QStringLiteral("\n"));
    QTest::mouseClick(save, Qt::LeftButton);
    // A new pid is awaited, since 0 may show while the engine restarts.
    ASSERT_TRUE(waitUntil([&] { return enginePid() != 0 && enginePid() != firstPid; }, engineBoundMs));
    const QList<QByteArray> environment = settingstest::RealStoreHarness::processEnvironment(enginePid());
    EXPECT_TRUE(environment.contains("ZHIPU_API_KEY=" + second));
    EXPECT_FALSE(environment.contains("ZHIPU_API_KEY=" + first));
    EXPECT_EQ(harness.keySync().store.load(QStringLiteral("z-ai")), QString::fromLatin1(second));
    // Signal 0 sends nothing and only checks that the pid still names a process, so the call fails
    // once the first engine is gone.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(firstPid), 0) != 0; }, engineBoundMs)) << "the old engine stopped";

    // The engine is stopped before the scan, so no running process is still writing the files
    // being searched.
    awaitTask(harness.supervisor.stop());
    CrashReporter::flush();
    expectNoTrace(first);
    expectNoTrace(second);
}

} // namespace

} // namespace settings_real_store_tests
