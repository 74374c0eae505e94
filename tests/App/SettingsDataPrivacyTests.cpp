// Data export and account deletion against the test cloud, with the save panel and confirmations
// scripted.

#include "SettingsTestSupport.h"
#include "TestCloudServer.h"
#include "WidgetScreenshot.h"

#include "Settings/DataPrivacySection.h"
#include "Theme/UiContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace settings_data_privacy_tests {

using namespace AppFeature::actions;

namespace {

// Upper bound for every wait on the test cloud, in milliseconds.
constexpr int boundMs = 20'000;

// Returns empty bytes when the file cannot be opened, which then fails any comparison with real
// content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes of every value, the zip end record last, as an archive would end.
QByteArray archiveBytes()
{
    QByteArray bytes;
    // 37 shares no factor with 256, so each run of 256 indices yields every byte value once, and
    // the 4096 bytes hold all values 16 times.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 37) & 0xFF));
    bytes.append(QByteArray::fromHex("504b0506000000000000000000000000000000000000"));
    return bytes;
}

// Each test gets its own cloud server, temporary folder, recorder and store, seeded with English
// and a cloud context for user u-42 with token access-1. The section is built only by make(), so a
// test can script cloud routes, save paths and confirmation answers first.
class DataPrivacyTest : public ::testing::Test {
protected:
    DataPrivacyTest()
    {
        // The cloud member is declared and built before this body runs, so its base URL is already
        // available here.
        AppFeature::State initial;
        initial.language = AppLanguage::en;
        CloudDashboardContext cloudContext;
        cloudContext.baseURL = cloud.baseUrl();
        cloudContext.userID = QStringLiteral("u-42");
        cloudContext.accessToken = QStringLiteral("access-1");
        initial.setCloudContext(cloudContext);
        recording = std::make_unique<RecordingStore>(initial);
    }

    DataPrivacySection& make()
    {
        // Built over the recorder's environment, so the save panel and confirmations come from the
        // recorder's scripted answers and are recorded in saveProposals and confirmTitles.
        section = std::make_unique<DataPrivacySection>(recording->store, context, recorder.environment(), nullptr);
        // Fixed width and natural height keep the screenshots at a stable size.
        section->resize(420, section->sizeHint().height());
        section->show();
        return *section;
    }
    QPushButton* exportButton() const { return section->findChild<QPushButton*>(QStringLiteral("settings-export-button")); }
    QPushButton* deleteButton() const
    {
        return section->findChild<QPushButton*>(QStringLiteral("settings-delete-account-button"));
    }
    QLabel* message() const { return section->findChild<QLabel*>(QStringLiteral("settings-privacy-message")); }
    // A message counts as an error when its stylesheet carries this colour prefix; the tests use
    // it to tell failures from success notes.
    bool red() const { return message()->styleSheet().contains(QStringLiteral("rgba(255, 69, 58")); }
    // Processes events until the export ends, returning false after boundMs so that ASSERT_TRUE
    // stops the test instead of hanging.
    bool exportDone() { return QTest::qWaitFor([this] { return !section->isExporting(); }, boundMs); }
    bool deleteDone() { return QTest::qWaitFor([this] { return !section->isDeleting(); }, boundMs); }

    TestCloudServer cloud;
    QTemporaryDir folder;
    settingstest::SettingsRecorder recorder;
    std::unique_ptr<RecordingStore> recording;
    UiContext context;
    // Declared last, so it is destroyed first, before the store, recorder and cloud it uses.
    std::unique_ptr<DataPrivacySection> section;
};

// A longer file already at the target proves the export replaces the whole file rather than
// overwriting only its start. The last checks cover the bearer token, the name proposed to the
// panel, and that nothing but the archive is left in the folder.
TEST_F(DataPrivacyTest, ExportWritesExactlyTheCloudsBytesOverAnExistingFile)
{
    const QByteArray archive = archiveBytes();
    cloud.respond("GET", "v1/me/export", TestHttpServer::text(200, archive, "application/zip"));
    const QString path = QDir(folder.path()).filePath(QStringLiteral("mine.zip"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an older archive that is longer than nothing");
    existing.close();
    recorder.savePath = path;
    make();

    QTest::mouseClick(exportButton(), Qt::LeftButton);
    // The message and the disabled button appear at once on the click, before any response comes
    // back.
    EXPECT_EQ(message()->text(), QStringLiteral("Preparing archive…"));
    EXPECT_FALSE(exportButton()->isEnabled());
    ASSERT_TRUE(exportDone());
    EXPECT_EQ(readAll(path), archive);
    EXPECT_EQ(recorder.saveProposals, QStringList{QStringLiteral("queltcode-u-42.zip")});
    EXPECT_EQ(message()->text(), QStringLiteral("Saved to mine.zip."));
    EXPECT_FALSE(red());
    EXPECT_TRUE(exportButton()->isEnabled());
    EXPECT_EQ(cloud.lastRequest().header("authorization"), "Bearer access-1");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("mine.zip")});
    section->adjustSize();
    saveScreenshot(section.get(), QStringLiteral("settings-privacy-saved"));
}

// No savePath is scripted, so the recorder's panel returns no choice and the section reports that
// as cancelled, not as an error.
TEST_F(DataPrivacyTest, CancelledPanelAndFailedDownload)
{
    cloud.respond("GET", "v1/me/export", TestHttpServer::text(200, archiveBytes(), "application/zip"));
    make();
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    ASSERT_TRUE(exportDone());
    EXPECT_EQ(message()->text(), QStringLiteral("Cancelled."));
    EXPECT_FALSE(red());

    // Switches the same route to a 401 error for the second export.
    cloud.fail("GET", "v1/me/export", 401, "unauthorized");
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    ASSERT_TRUE(exportDone());
    EXPECT_TRUE(message()->text().startsWith(QStringLiteral("Export failed: "))) << message()->text().toStdString();
    EXPECT_TRUE(red());
    // The single proposal is from the first export, so the panel is offered only after a download
    // succeeds.
    EXPECT_EQ(recorder.saveProposals.size(), 1) << "no panel after a failed download";
    section->adjustSize();
    saveScreenshot(section.get(), QStringLiteral("settings-privacy-failed"));
}

TEST_F(DataPrivacyTest, DeletionAsksTwiceThenSignsOut)
{
    cloud.respond("DELETE", "v1/me", R"({"ok":true,"userId":"u-42","retentionDays":1})");
    make();
    // Each answer list is consumed one question at a time: the first click is declined at the
    // first question, the second at the second, so three titles are asked and no request is sent.
    recorder.confirmAnswers = {false};
    QTest::mouseClick(deleteButton(), Qt::LeftButton);
    recorder.confirmAnswers = {true, false};
    QTest::mouseClick(deleteButton(), Qt::LeftButton);
    EXPECT_EQ(recorder.confirmTitles, (QStringList{QStringLiteral("Delete account?"), QStringLiteral("Delete account?"),
                                                   QStringLiteral("Delete for sure?")}));
    EXPECT_EQ(cloud.requestCount("DELETE", "v1/me"), 0);

    recorder.confirmAnswers = {true, true};
    QTest::mouseClick(deleteButton(), Qt::LeftButton);
    EXPECT_EQ(message()->text(), QStringLiteral("Submitting request…"));
    ASSERT_TRUE(deleteDone());
    EXPECT_EQ(cloud.requestCount("DELETE", "v1/me"), 1);
    // The day count comes from retentionDays in the cloud's reply.
    EXPECT_EQ(message()->text(), QStringLiteral("Account scheduled for deletion. You have 1 days to recover."));
    EXPECT_EQ(recording->sentOf<SignOut>().size(), 1u);
}

TEST_F(DataPrivacyTest, FailedDeletionKeepsTheUserSignedIn)
{
    // Russian is set on the UI context before make(), so the section is built in Russian.
    cloud.fail("DELETE", "v1/me", 500, "internal");
    context.setLanguage(AppLanguage::ru);
    make();
    recorder.confirmAnswers = {true, true};
    QTest::mouseClick(deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(deleteDone());
    EXPECT_TRUE(message()->text().startsWith(QStringLiteral("Не удалось удалить: "))) << message()->text().toStdString();
    EXPECT_TRUE(red());
    EXPECT_TRUE(recording->sentOf<SignOut>().empty());
    section->adjustSize();
    saveScreenshot(section.get(), QStringLiteral("settings-privacy-failed-ru"));
}

TEST_F(DataPrivacyTest, NoCloudContextDisablesBoth)
{
    make();
    EXPECT_TRUE(exportButton()->isEnabled());
    // The context is removed after construction, so both buttons must follow the store change. The
    // direct calls below bypass the disabled buttons and must still do nothing: no message and no
    // request.
    recording->setState([](AppFeature::State& s) { s.setCloudContext(std::nullopt); });
    EXPECT_FALSE(exportButton()->isEnabled());
    EXPECT_FALSE(deleteButton()->isEnabled());
    section->exportData();
    section->deleteAccount();
    EXPECT_FALSE(message()->isVisible());
    EXPECT_TRUE(cloud.requests().isEmpty());
}

// Closing the sheet mid-download aborts the request; nothing is asked or written afterwards.
TEST_F(DataPrivacyTest, GoingAwayAbortsTheDownload)
{
    // The server takes the request but never answers, which keeps the download in flight.
    cloud.hang("GET", "v1/me/export");
    make();
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    // Waits until the request has really arrived before destroying the section.
    ASSERT_TRUE(cloud.waitForRequests(1, boundMs));
    section.reset();
    EXPECT_TRUE(cloud.waitForAllClosed(boundMs));
    // Lets any late queued callbacks run, so an empty saveProposals means none of them reached the
    // panel.
    QTest::qWait(50);
    EXPECT_TRUE(recorder.saveProposals.isEmpty());
}

// The app's own save panel: a name typed without a suffix gets ".zip"; a name with one keeps it.
TEST(DataPrivacySavePanel, AddsZipToABareName)
{
    QTemporaryDir folder;
    const struct {
        const char* typed;
        const char* saved;
    } rows[] = {
        {"my-archive", "my-archive.zip"},
        {"my-archive.zip", "my-archive.zip"},
    };
    // The live environment's panel is modal and blocks inside choose, so the typing has to be
    // scheduled on a timer before the call.
    const auto choose = SettingsEnvironment::live().chooseSaveFile;
    for (const auto& row : rows) {
        bool typed = false;
        int looks = 0;
        // Types the name into the panel once it is up, as a person would, and saves.
        std::function<void()> type = [&] {
            // Polls every 10 ms, up to 2000 times, for the active modal file dialog and its file
            // name line edit.
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name = panel ? panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name) {
                if (++looks < 2000)
                    QTimer::singleShot(10, type);
                else if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close(); // not the panel this test knows: give up rather than hang
                return;
            }
            saveScreenshot(panel, QStringLiteral("settings-save-panel"));
            // A full path in the temporary folder is typed, so the dialog's current directory does
            // not matter.
            name->setText(folder.filePath(QString::fromLatin1(row.typed)));
            typed = true;
            static_cast<QDialog*>(panel)->accept(); // QFileDialog hides it; the dialog's own slot
        };
        // A zero-delay timer fires once the modal dialog's event loop is running.
        QTimer::singleShot(0, type);
        const std::optional<QString> path = choose(nullptr, QStringLiteral("Save archive"), QStringLiteral("queltcode-u-42.zip"));
        EXPECT_TRUE(typed);
        // A bare name must come back with ".zip" added; a name that already has the suffix comes
        // back unchanged.
        EXPECT_EQ(path, folder.filePath(QString::fromLatin1(row.saved))) << row.typed;
    }
}

} // namespace

} // namespace settings_data_privacy_tests
