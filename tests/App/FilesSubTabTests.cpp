// The project browser, offscreen against a recording store and a scripted file API.

#include "FilesTestSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Files/FilePreviewPane.h"
#include "Files/FileRow.h"
#include "Files/FilesBreadcrumb.h"
#include "Files/FilesStateView.h"
#include "Files/FilesSubTab.h"
#include "Theme/UiContext.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace files_sub_tab_tests {

using namespace filestest;

namespace {

// Workspace path put into the store; listings and file-manager paths are expected under it.
const QString project = QStringLiteral("/srv/shop");

// Fixture with a fake file API whose folders are keyed by the exact path the view asks for, a
// recording store and a UI context. The view is built only in make(), so each case chooses first
// whether an engine address is present.
class FilesSubTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root lists files and folders out of order to exercise sorting; "notes" has no size.
        files.folders[QStringLiteral(".")] = {file(QStringLiteral("b.txt"), 1'234), file(QStringLiteral("A.md"), 120),
                                              directory(QStringLiteral("zeta/")), directory(QStringLiteral("src/")),
                                              file(QStringLiteral("logo.png"), 48'213), file(QStringLiteral("notes"))};
        files.folders[QStringLiteral("src/")] = {directory(QStringLiteral("src/app/")), file(QStringLiteral("src/main.ts"), 2'048)};
        files.folders[QStringLiteral("src/app/")] = {file(QStringLiteral("src/app/view.tsx"), 880)};
        // The "src" crumb asks for "src" without the trailing slash, so the same listing is
        // registered under both keys.
        files.folders[QStringLiteral("src")] = files.folders[QStringLiteral("src/")];
        // An empty listing for zeta/ drives the empty-folder state.
        files.folders[QStringLiteral("zeta/")] = {};
        files.files[QStringLiteral("A.md")] = OCFileContent{QStringLiteral("text"), QStringLiteral("# Shop\n\nA small shop.")};
        files.files[QStringLiteral("b.txt")] = OCFileContent{QStringLiteral("text"), QStringLiteral("bee")};
    }

    void TearDown() override
    {
        view.reset();
        // Loads still held finish into nothing once the view is gone.
        files.hold = false;
        files.answerAll();
    }

    // Puts the workspace, and the engine address unless withEngine is false, into the store before
    // constructing the view, so the first load sees that state. Assigning a new view replaces any
    // earlier one.
    FilesSubTab& make(bool withEngine = true)
    {
        recording.setState([withEngine](AppFeature::State& s) {
            s.workspacePath = project;
            if (withEngine)
                s.runtimeDescriptor = engineAt(4096);
        });
        view = std::make_unique<FilesSubTab>(recording.store, context, files.client());
        view->resize(900, 560);
        view->show();
        return *view;
    }

    // A missing row records a fatal failure and returns from this helper without clicking.
    void click(const QString& path)
    {
        FileRow* row = view->row(path);
        ASSERT_NE(row, nullptr) << path.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
    }

    // Joins crumb texts with "*" after the one marked current, so a case can compare the whole bar
    // as one list.
    QStringList crumbs() const
    {
        QStringList out;
        for (QToolButton* crumb : view->breadcrumb()->crumbs())
            out << crumb->text() + (crumb->property("current").toBool() ? QStringLiteral("*") : QString());
        return out;
    }

    FakeFiles files;
    RecordingStore recording;
    UiContext context;
    std::unique_ptr<FilesSubTab> view;
};

} // namespace

TEST_F(FilesSubTabTest, ListsTheFolderDirectoriesFirstWithIconsAndSizes)
{
    make();
    // Showing the view requests exactly one listing, of ".", inside the project folder.
    ASSERT_EQ(files.listings().size(), 1u);
    EXPECT_EQ(files.listings()[0]->path, QStringLiteral("."));
    EXPECT_EQ(files.listings()[0]->directory, project);
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::rows);
    // Directories come first, then files, each group in collation order.
    EXPECT_EQ(view->rowOrder(), (QStringList{QStringLiteral("src/"), QStringLiteral("zeta/"), QStringLiteral("A.md"),
                                             QStringLiteral("b.txt"), QStringLiteral("logo.png"), QStringLiteral("notes")}));
    // Names without the engine's trailing "/"; a directory shows no size, a file without one neither.
    EXPECT_EQ(view->row(QStringLiteral("src/"))->nameText(), QStringLiteral("src"));
    EXPECT_EQ(view->row(QStringLiteral("src/"))->symbol(), QStringLiteral("folder.fill"));
    // A directory shows no size, and neither does a file listed without one.
    EXPECT_EQ(view->row(QStringLiteral("src/"))->sizeText(), QString());
    EXPECT_EQ(view->row(QStringLiteral("b.txt"))->sizeText(), QStringLiteral("1 KB"));
    EXPECT_EQ(view->row(QStringLiteral("logo.png"))->sizeText(), QStringLiteral("48 KB"));
    EXPECT_EQ(view->row(QStringLiteral("logo.png"))->symbol(), QStringLiteral("photo"));
    EXPECT_EQ(view->row(QStringLiteral("notes"))->sizeText(), QString());
    // At the root only the separate root crumb exists; the crumb list is empty.
    EXPECT_TRUE(crumbs().isEmpty());
    EXPECT_EQ(view->breadcrumb()->rootCrumb()->text(), QStringLiteral("Root"));
    EXPECT_EQ(view->preview()->page(), FilePreviewPane::Page::placeholder);
    saveScreenshot(view.get(), QStringLiteral("files-list"));
}

TEST_F(FilesSubTabTest, NavigatesByRowsAndCrumbs)
{
    make();
    click(QStringLiteral("A.md"));
    ASSERT_EQ(view->selectedFilePath(), QStringLiteral("A.md"));

    // Entering a folder clears the selected file and returns the preview to the placeholder.
    click(QStringLiteral("src/"));
    EXPECT_EQ(view->currentPath(), QStringLiteral("src/"));
    EXPECT_EQ(view->selectedFilePath(), std::nullopt);
    EXPECT_EQ(view->preview()->page(), FilePreviewPane::Page::placeholder);
    EXPECT_EQ(files.listings().back()->path, QStringLiteral("src/"));
    // The last crumb is the folder being listed although the engine wrote it "src/".
    EXPECT_EQ(crumbs(), QStringList{QStringLiteral("src*")});

    click(QStringLiteral("src/app/"));
    EXPECT_EQ(crumbs(), (QStringList{QStringLiteral("src"), QStringLiteral("app*")}));
    EXPECT_EQ(view->rowOrder(), QStringList{QStringLiteral("src/app/view.tsx")});
    saveScreenshot(view.get(), QStringLiteral("files-breadcrumb"));

    // The first crumb's path is "src" without the slash, so the view now lists "src" and marks
    // that crumb current.
    QTest::mouseClick(view->breadcrumb()->crumbs().front(), Qt::LeftButton);
    EXPECT_EQ(view->currentPath(), QStringLiteral("src"));
    EXPECT_EQ(crumbs(), QStringList{QStringLiteral("src*")});
    QTest::mouseClick(view->breadcrumb()->rootCrumb(), Qt::LeftButton);
    EXPECT_EQ(view->currentPath(), QStringLiteral("."));
    EXPECT_TRUE(crumbs().isEmpty());
}

TEST_F(FilesSubTabTest, WithoutAnEngineShowsNotReadyAndLoadsOnceItRuns)
{
    // Without an engine address no request is made, and the list shows an error with a retry
    // button.
    make(false);
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::error);
    EXPECT_EQ(view->listState()->title(), QStringLiteral("Couldn't load files"));
    EXPECT_EQ(view->listState()->detail(), QStringLiteral("Sidecar not ready"));
    ASSERT_TRUE(view->listState()->button()->isVisible());
    EXPECT_EQ(view->listState()->button()->text(), QStringLiteral("Retry"));
    saveScreenshot(view.get(), QStringLiteral("files-error-retry"));
    // Retrying while the engine is still absent keeps the same error and sends nothing to the file
    // API.
    QTest::mouseClick(view->listState()->button(), Qt::LeftButton);
    EXPECT_EQ(view->error(), QStringLiteral("Sidecar not ready"));
    EXPECT_TRUE(files.calls.empty());

    // Once the store gains an engine address the listing loads without a retry click, and no
    // action is sent to the store.
    recording.setState([](AppFeature::State& s) { s.runtimeDescriptor = engineAt(4096); });
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::rows);
    EXPECT_EQ(view->rowOrder().size(), 6);
    EXPECT_TRUE(recording.sent.empty());
}

// The missing engine is worded in the language of the moment, not the one it was first noticed in.
TEST_F(FilesSubTabTest, TheNotReadyMessageFollowsALanguageSwitch)
{
    struct Row {
        AppLanguage from, to;
        QString title, detail, button;
    };
    const std::vector<Row> rows{
        {AppLanguage::ru, AppLanguage::en, QStringLiteral("Couldn't load files"), QStringLiteral("Sidecar not ready"),
         QStringLiteral("Retry")},
        {AppLanguage::en, AppLanguage::ru, QStringLiteral("Не удалось загрузить"), QStringLiteral("Сидекар не запущен"),
         QStringLiteral("Повторить")},
    };
    // Each row builds the view under one language without an engine, then switches language.
    // Title, detail, button and the view's error text must all be in the target language.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail.toStdString());
        context.setLanguage(row.from);
        make(false);
        ASSERT_EQ(view->listPage(), FilesSubTab::ListPage::error);
        context.setLanguage(row.to);
        EXPECT_EQ(view->listState()->title(), row.title);
        EXPECT_EQ(view->listState()->detail(), row.detail);
        EXPECT_EQ(view->listState()->button()->text(), row.button);
        EXPECT_EQ(view->error(), row.detail);
        // The view is destroyed before the next row so that row builds a fresh view under its own
        // starting language.
        view.reset();
    }
}

TEST_F(FilesSubTabTest, AFailedListingShowsItsErrorUntilRetrySucceeds)
{
    make();
    // From here every request fails, so clicking src/ shows the error page with the status, and
    // the loading flag is cleared.
    files.failStatus = 500;
    click(QStringLiteral("src/"));
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::error);
    EXPECT_EQ(view->listState()->detail(), QStringLiteral("Sidecar returned HTTP 500"));
    EXPECT_FALSE(view->isLoading());

    // The first retry still fails with the same detail, and the second succeeds. Listings so far
    // are the root, src/ failing, src/ failing again and src/ succeeding, which makes four.
    QTest::mouseClick(view->listState()->button(), Qt::LeftButton);
    EXPECT_EQ(view->listState()->detail(), QStringLiteral("Sidecar returned HTTP 500"));
    files.failStatus.reset();
    QTest::mouseClick(view->listState()->button(), Qt::LeftButton);
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::rows);
    EXPECT_EQ(view->rowOrder(), (QStringList{QStringLiteral("src/app/"), QStringLiteral("src/main.ts")}));
    EXPECT_EQ(files.listings().size(), 4u);
}

TEST_F(FilesSubTabTest, EmptyFolderAndLoadsInProgress)
{
    make();
    // Answers are held so the in-between state can be checked.
    files.hold = true;
    click(QStringLiteral("zeta/"));
    // The old rows stay while the new listing loads, with the spinner in the breadcrumb.
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(view->breadcrumb()->isLoadingShown());
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::rows);
    EXPECT_EQ(view->rowOrder().size(), 6);
    files.answerAll();
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::empty);
    EXPECT_EQ(view->listState()->title(), QStringLiteral("Folder is empty"));
    EXPECT_FALSE(view->listState()->button()->isVisible());
    EXPECT_FALSE(view->breadcrumb()->isLoadingShown());
    saveScreenshot(view.get(), QStringLiteral("files-empty"));

    // Loading over an empty folder shows an empty list, not the empty state.
    QTest::mouseClick(view->breadcrumb()->rootCrumb(), Qt::LeftButton);
    // While the held root listing is pending over an empty folder, the page is rows with no
    // entries.
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::rows);
    EXPECT_TRUE(view->rowOrder().isEmpty());
}

TEST_F(FilesSubTabTest, LateLoadsForAnEarlierFolderFileOrChatAreDropped)
{
    make();
    // Held answers let the order be scrambled. Three listings exist: the first root load, src/,
    // and root again. The root answer arrives first and the late src/ answer must not replace the
    // root rows.
    files.hold = true;
    click(QStringLiteral("src/"));
    QTest::mouseClick(view->breadcrumb()->rootCrumb(), Qt::LeftButton);
    const auto listings = files.listings();
    ASSERT_EQ(listings.size(), 3u);
    files.answer(listings[2]); // the root, asked last, answers first
    files.answer(listings[1]); // then src
    EXPECT_EQ(view->currentPath(), QStringLiteral("."));
    EXPECT_EQ(view->rowOrder().size(), 6);
    EXPECT_FALSE(view->isLoading());

    // Two reads are pending. Answering the later one first and the earlier one second leaves b.txt
    // shown, so the stale A.md answer is dropped.
    click(QStringLiteral("A.md"));
    click(QStringLiteral("b.txt"));
    auto reads = files.reads();
    ASSERT_EQ(reads.size(), 2u);
    files.answer(reads[1]);
    files.answer(reads[0]);
    ASSERT_EQ(view->preview()->page(), FilePreviewPane::Page::text);
    EXPECT_EQ(view->preview()->headerText(), QStringLiteral("b.txt"));

    // Another chat with its own folder: the same file is read there; the old folder's answer is late.
    recording.setState([](AppFeature::State& s) {
        OCSession chat{QStringLiteral("s1")};
        chat.directory = QStringLiteral("/srv/other");
        s.sessions = {chat};
        s.selection = AppFeature::Selection::chat(QStringLiteral("s1"));
    });
    // Switching to a chat with its own directory reads the selected file again and lists the
    // folder there. The preview shows loading until those answers arrive.
    reads = files.reads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[2]->directory, QStringLiteral("/srv/other"));
    EXPECT_EQ(reads[2]->path, QStringLiteral("b.txt"));
    EXPECT_EQ(files.listings().back()->directory, QStringLiteral("/srv/other"));
    EXPECT_EQ(view->preview()->page(), FilePreviewPane::Page::loading);
    // The fake's content is changed before answering, so the shown text proves it came from the
    // new read.
    files.files[QStringLiteral("b.txt")].content = QStringLiteral("other bee");
    files.answerAll();
    EXPECT_EQ(view->preview()->textView()->toPlainText(), QStringLiteral("other bee"));
}

TEST_F(FilesSubTabTest, ALoadFinishingAfterTheViewIsGoneTouchesNothing)
{
    make();
    // A listing and a read are both left pending when the view is destroyed.
    files.hold = true;
    click(QStringLiteral("src/"));
    click(QStringLiteral("A.md")); // still the root's rows
    view.reset();
    files.answerAll(); // under the address sanitizer a write to the gone view would fail here
    SUCCEED();
}

TEST_F(FilesSubTabTest, SelectionHighlightsFilesOnly)
{
    make();
    click(QStringLiteral("A.md"));
    EXPECT_TRUE(view->row(QStringLiteral("A.md"))->isSelected());
    // Clicking the already selected file keeps it selected and issues no new read.
    const std::size_t reads = files.reads().size();
    click(QStringLiteral("A.md"));
    EXPECT_TRUE(view->row(QStringLiteral("A.md"))->isSelected());
    EXPECT_EQ(files.reads().size(), reads);
    EXPECT_EQ(view->preview()->page(), FilePreviewPane::Page::text);
}

TEST_F(FilesSubTabTest, HidingForgetsTheFolderAndTheFile)
{
    make();
    click(QStringLiteral("src/"));
    click(QStringLiteral("src/main.ts"));
    // Hiding and showing resets to the root with no file selected, lists "." again and returns the
    // preview to the placeholder.
    view->hide();
    view->show();
    EXPECT_EQ(view->currentPath(), QStringLiteral("."));
    EXPECT_EQ(view->selectedFilePath(), std::nullopt);
    EXPECT_EQ(files.listings().back()->path, QStringLiteral("."));
    EXPECT_EQ(view->preview()->page(), FilePreviewPane::Page::placeholder);
}

TEST_F(FilesSubTabTest, FilesAreShownInTheFileManagerOnlyInsideTheFolder)
{
    make();
    FileRow* readme = view->row(QStringLiteral("A.md"));
    // A context menu event at the row's corner opens the row menu, which for a file holds one
    // action.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), readme->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(readme, &event);
    QMenu* menu = view->rowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Show in File Manager"));
    menu->actions().front()->trigger();
    menu->close();
    // The action passes the file's absolute path inside the project folder.
    EXPECT_EQ(files.shownInFileManager, QStringList{QStringLiteral("/srv/shop/A.md")});

    // A directory has no item.
    QMenu* before = view->rowMenu();
    FileRow* src = view->row(QStringLiteral("src/"));
    QContextMenuEvent onDirectory(QContextMenuEvent::Mouse, QPoint(4, 4), src->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(src, &onDirectory);
    // A directory row opens no new menu, so the menu pointer is unchanged.
    EXPECT_EQ(view->rowMenu(), before);

    // A path that leaves the folder is not shown.
    view->showInFileManager(QStringLiteral("../../etc/passwd"));
    view->showInFileManager(QStringLiteral("src/../../shop-secrets/key"));
    // Both paths resolve outside the project, so the list still holds just the first path.
    EXPECT_EQ(files.shownInFileManager.size(), 1);
}

// A path too deep for the bar loses crumbs from the middle: the root and the last crumbs stay
// whole, and "…" leads to the deepest crumb left out.
TEST(FilesBreadcrumb, ADeepPathKeepsTheRootAndItsLastCrumbsWhole)
{
    // Seven segments, long enough to overflow the two narrow widths.
    const QString deep = QStringLiteral("packages/storefront/src/components/checkout/payment-methods/card-form");
    struct Case {
        int width;
        bool leavesOut;
    };
    // Widths 300 and 420 must hide middle crumbs; at 1400 all seven crumbs fit.
    for (const Case& c : {Case{300, true}, Case{420, true}, Case{1400, false}}) {
        SCOPED_TRACE(c.width);
        QWidget window;
        auto* bar = new FilesBreadcrumb(&window);
        std::vector<QString> navigated;
        QObject::connect(bar, &FilesBreadcrumb::navigate, [&](const QString& path) { navigated.push_back(path); });
        bar->present(deep, true, AppLanguage::en, AppTheme::midnight());
        window.resize(c.width, 60);
        // The bar is sized explicitly and events are processed, so layout has run before
        // visibility and geometry are read.
        bar->resize(c.width, bar->sizeHint().height());
        window.show();
        QCoreApplication::processEvents();

        // Collects every shown button: the root, the ellipsis when visible, and each visible
        // crumb. None may be squeezed below its size hint or reach past the bar's right edge.
        QList<QToolButton*> shown{bar->rootCrumb()};
        if (bar->ellipsisCrumb()->isVisible())
            shown << bar->ellipsisCrumb();
        int visibleCrumbs = 0;
        for (QToolButton* crumb : bar->crumbs())
            if (crumb->isVisible()) {
                shown << crumb;
                ++visibleCrumbs;
                // A crumb's label is the last segment of its stored path.
                EXPECT_EQ(crumb->text(), crumb->property("crumbPath").toString().section(u'/', -1));
            }
        for (QToolButton* button : shown) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_LE(button->geometry().right(), bar->width()) << button->text().toStdString();
        }
        // The deepest crumb stays visible at every width.
        EXPECT_TRUE(bar->crumbs().last()->isVisible());
        EXPECT_EQ(bar->ellipsisCrumb()->isVisible(), c.leavesOut);
        if (!c.leavesOut) {
            EXPECT_EQ(visibleCrumbs, bar->crumbs().size());
            continue;
        }
        EXPECT_GE(visibleCrumbs, 1);
        ASSERT_LT(visibleCrumbs, bar->crumbs().size()); // the crumb behind "…" is read below
        // The crumbs shown are the last ones, in order.
        for (int i = 0; i < bar->crumbs().size(); ++i)
            EXPECT_EQ(bar->crumbs()[i]->isVisible(), i >= bar->crumbs().size() - visibleCrumbs);
        // The ellipsis navigates to the crumb just before the first visible one. With 7 crumbs and
        // 2 visible, that is index 4, "checkout".
        QTest::mouseClick(bar->ellipsisCrumb(), Qt::LeftButton);
        ASSERT_EQ(navigated.size(), 1u);
        EXPECT_EQ(navigated[0], bar->crumbs()[bar->crumbs().size() - visibleCrumbs - 1]->property("crumbPath").toString());
        saveScreenshot(&window, QStringLiteral("files-breadcrumb-deep-%1").arg(c.width));
    }
}

} // namespace files_sub_tab_tests
