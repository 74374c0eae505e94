// The project browser against the real engine: its listing, its contents and its going away.

#include "EngineTurnSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Files/FilePreviewContent.h"
#include "Files/FilePreviewPane.h"
#include "Files/FileRow.h"
#include "Files/FilesBreadcrumb.h"
#include "Files/FilesStateView.h"
#include "Files/FilesSubTab.h"
#include "Theme/UiContext.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace real_engine_files_tests {

namespace {

// Listings and contents come back in well under a second; the bound is for a machine under load.
constexpr int answerBoundMs = 120'000;

// Creates any missing parent folders first; on a failed open the assertion returns from this
// function only, so callers go on with the file missing.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Gives the browser a folder, a text file, an image and a file of non-text bytes, one for each
// preview page the tests expect.
void fillProject(const QString& root)
{
    write(root + QStringLiteral("/README.md"), "# Demo\n\nA project for the browser.\n");
    write(root + QStringLiteral("/src/a.ts"), "export const a = 1;\n");
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    ASSERT_TRUE(image.save(root + QStringLiteral("/img.png"), "PNG"));
    QByteArray blob;
    for (int value = 0; value < 512; ++value)
        blob.append(char((value * 37) & 0xff));
    write(root + QStringLiteral("/blob.bin"), blob);
}

class RealEngineFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here starts the real engine, so all of them skip when it is absent.
        if (!RealEngine::installed())
            GTEST_SKIP() << "the engine is not installed (scripts/install-engine.sh)";
        // The display order follows the locale's collation; fix it for the expectations.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine = std::make_unique<RealEngine>();
        ASSERT_TRUE(engine->started()) << engine->failure().toStdString();
        // The files go into the engine's own project folder after it has started; useEngine then
        // points the app state at that folder and that engine.
        fillProject(engine->projectDir());
        useEngine();
        client = FilesClient::live();
        // The live client is kept except for the file manager call, which only records the
        // absolute paths it is given.
        client.showInFileManager = [this](const QString& path) { shown << path; };
        view = std::make_unique<FilesSubTab>(recording.store, context, client);
        view->resize(960, 560);
        view->show();
    }

    void TearDown() override
    {
        // The view goes before the engine, so it never outlives the engine it was talking to; the
        // default locale is reset for later tests.
        view.reset();
        engine.reset();
        QLocale::setDefault(QLocale::c());
    }

    void useEngine()
    {
        recording.setState([this](AppFeature::State& s) {
            s.workspacePath = engine->projectDir();
            s.runtimeDescriptor = engine->descriptor();
            s.sidecarReady = true;
        });
    }

    bool listed(const QString& path) const
    {
        // A row counts only once loading has finished, so a row left over from an earlier listing
        // does not pass the wait.
        return QTest::qWaitFor([&] { return !view->isLoading() && view->row(path); }, answerBoundMs);
    }
    bool previewSettled() const
    {
        // Waits until the preview has left its loading page, whichever page it lands on.
        return QTest::qWaitFor([&] { return view->preview()->page() != FilePreviewPane::Page::loading; }, answerBoundMs);
    }
    void click(const QString& path)
    {
        ASSERT_TRUE(listed(path)) << path.toStdString();
        QTest::mouseClick(view->row(path), Qt::LeftButton);
        ASSERT_TRUE(previewSettled());
    }

    std::unique_ptr<RealEngine> engine;
    RecordingStore recording;
    UiContext context;
    FilesClient client;
    QStringList shown;
    std::unique_ptr<FilesSubTab> view;
};

} // namespace

TEST_F(RealEngineFiles, BrowsesAndPreviewsTheProject)
{
    ASSERT_TRUE(listed(QStringLiteral("README.md"))) << view->error().value_or(QString()).toStdString();
    // The folder comes first, then the files in case-insensitive order, which puts README.md after
    // img.png; folder keys end in a slash.
    EXPECT_EQ(view->rowOrder(), (QStringList{QStringLiteral("src/"), QStringLiteral("blob.bin"), QStringLiteral("img.png"),
                                             QStringLiteral("README.md")}));
    EXPECT_EQ(view->row(QStringLiteral("src/"))->nameText(), QStringLiteral("src"));

    click(QStringLiteral("README.md"));
    ASSERT_EQ(view->preview()->page(), FilePreviewPane::Page::text);
    EXPECT_TRUE(view->preview()->textView()->toPlainText().startsWith(QStringLiteral("# Demo")));

    click(QStringLiteral("img.png"));
    ASSERT_EQ(view->preview()->page(), FilePreviewPane::Page::image);
    EXPECT_EQ(view->preview()->picture().size(), QSize(48, 32));

    click(QStringLiteral("blob.bin"));
    ASSERT_EQ(view->preview()->page(), FilePreviewPane::Page::notice);

    // A click on a folder opens it instead of previewing it, and the preview goes back to its
    // placeholder.
    QTest::mouseClick(view->row(QStringLiteral("src/")), Qt::LeftButton);
    ASSERT_TRUE(listed(QStringLiteral("src/a.ts"))) << view->error().value_or(QString()).toStdString();
    EXPECT_EQ(view->rowOrder(), QStringList{QStringLiteral("src/a.ts")});
    ASSERT_EQ(view->breadcrumb()->crumbs().size(), 1);
    EXPECT_EQ(view->breadcrumb()->crumbs().front()->text(), QStringLiteral("src"));
    EXPECT_TRUE(view->breadcrumb()->crumbs().front()->property("current").toBool());
    EXPECT_EQ(view->preview()->page(), FilePreviewPane::Page::placeholder);

    // Only paths inside the project reach the file manager.
    view->showInFileManager(QStringLiteral("src/a.ts"));
    // Both this path and the next one resolve outside the project, so neither reaches the recorded
    // list.
    view->showInFileManager(QStringLiteral("../outside.txt"));
    view->showInFileManager(QStringLiteral("src/../../etc/passwd"));
    EXPECT_EQ(shown, QStringList{engine->projectDir() + QStringLiteral("/src/a.ts")});
}

TEST_F(RealEngineFiles, ALargeFileShowsACappedPreview)
{
    // Lines of 100 bytes are appended until the file reaches 20,000,000 bytes, which takes exactly
    // 200,000 lines, far beyond the text cap.
    QByteArray line(99, 'a');
    line.append('\n');
    QByteArray big;
    big.reserve(20'000'000);
    while (big.size() < 20'000'000)
        big.append(line);
    write(engine->projectDir() + QStringLiteral("/big.txt"), big);
    // The file was written after the listing loaded, so the folder must be listed again before
    // big.txt has a row.
    view->retry(); // the folder changed on disk
    click(QStringLiteral("big.txt"));
    ASSERT_EQ(view->preview()->page(), FilePreviewPane::Page::text) << view->preview()->stateView()->detail().toStdString();
    EXPECT_EQ(view->preview()->textView()->toPlainText().size(), FilePreviewContent::maxTextCharacters);
    EXPECT_FALSE(view->preview()->cappedNote().isEmpty());
}

TEST_F(RealEngineFiles, AStoppedEngineShowsNotReadyAndARestartReloadsWithoutAClick)
{
    ASSERT_TRUE(listed(QStringLiteral("README.md")));
    // Stopping the engine alone is not enough: the state must also lose its descriptor and
    // readiness before the list shows the not-ready error.
    engine.reset();
    recording.setState([](AppFeature::State& s) {
        s.runtimeDescriptor.reset();
        s.sidecarReady = false;
    });
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::error);
    EXPECT_EQ(view->listState()->detail(), QStringLiteral("Sidecar not ready"));

    // A new engine gets a project folder of its own, so it is filled again before useEngine
    // publishes it.
    engine = std::make_unique<RealEngine>();
    ASSERT_TRUE(engine->started()) << engine->failure().toStdString();
    fillProject(engine->projectDir());
    useEngine();
    // The listing must come back from the state change alone; the test never clicks retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->listPage() == FilesSubTab::ListPage::rows && view->row(QStringLiteral("img.png")); },
                                answerBoundMs))
        << view->error().value_or(QString()).toStdString();
    EXPECT_EQ(view->rowOrder().size(), 4);
}

} // namespace real_engine_files_tests
