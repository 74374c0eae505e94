// The file preview: how content is shown, and the pane inside the project browser.

#include "FilesTestSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Files/FilePreviewContent.h"
#include "Files/FilePreviewPane.h"
#include "Files/FileRow.h"
#include "Files/FilesStateView.h"
#include "Files/FilesSubTab.h"
#include "Theme/UiContext.h"

#include <QBuffer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace file_preview_tests {

using namespace filestest;
using FilePreviewContent::Kind;

namespace {

// Builds a 64x40 PNG in memory with a filled square, so image cases have real decodable bytes and
// can check the decoded size.
QByteArray pngBytes()
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(8, 8, 24, 24), QColor(250, 200, 60));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shorthand for a content record of type binary. Encoding and MIME type are optional, so cases can
// leave either out.
OCFileContent binary(const QString& content, std::optional<QString> encoding, std::optional<QString> mime)
{
    return OCFileContent{QStringLiteral("binary"), content, std::move(encoding), std::move(mime)};
}

} // namespace

TEST(FilePreviewContent, ChoosesTextPictureOrNotice)
{
    const QString png = QString::fromLatin1(pngBytes().toBase64());
    QString wrapped = png;
    // Line breaks are inserted into a copy, once as a bare newline and once as CRLF, to show that
    // wrapped base64 is not accepted as a picture.
    wrapped.insert(40, QLatin1Char('\n'));
    wrapped.insert(81, QStringLiteral("\r\n"));
    const auto base64 = QStringLiteral("base64");
    const auto imagePng = QStringLiteral("image/png");
    // Of these cases only one yields an image. It needs type binary, encoding base64 and the MIME
    // type exactly image/png in lower case, with base64 free of line breaks that decodes to a
    // picture. Text stays text whatever its MIME type, and every other binary or unknown type
    // gives a notice.
    const struct {
        const char* name;
        OCFileContent content;
        Kind kind;
    } cases[] = {
        {"a png", binary(png, base64, imagePng), Kind::image},
        {"octet-stream bytes", binary(png, base64, QStringLiteral("application/octet-stream")), Kind::notice},
        {"no encoding", binary(png, std::nullopt, imagePng), Kind::notice},
        {"no MIME type", binary(png, base64, std::nullopt), Kind::notice},
        {"MIME case differs", binary(png, base64, QStringLiteral("IMAGE/PNG")), Kind::notice},
        {"line breaks in base64", binary(wrapped, base64, imagePng), Kind::notice},
        {"not base64", binary(QStringLiteral("!!!!"), base64, imagePng), Kind::notice},
        {"base64 of no picture", binary(QStringLiteral("aGVsbG8="), base64, imagePng), Kind::notice},
        {"text with an image MIME type", OCFileContent{QStringLiteral("text"), QStringLiteral("<svg/>"), std::nullopt, imagePng}, Kind::text},
        {"another type", OCFileContent{QStringLiteral("patch"), png, base64, imagePng}, Kind::notice},
    };
    // The case name is streamed into any failure message so the failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(FilePreviewContent::kindOf(c.content), c.kind) << c.name;
}

TEST(FilePreviewContent, CapsVeryLongTextWithoutSplittingACharacter)
{
    // Text under the limit is returned unchanged and not marked capped.
    EXPECT_EQ(FilePreviewContent::shownText(QStringLiteral("short")).text, QStringLiteral("short"));
    EXPECT_FALSE(FilePreviewContent::shownText(QStringLiteral("short")).capped);
    const QString face = QString::fromUtf8("ab\U0001F600cd"); // the emoji is two UTF-16 units
    // A limit of 3 UTF-16 units would fall between the emoji's two units, so the cut moves back to
    // 2 units, "ab", and the result is marked capped.
    const auto cut = FilePreviewContent::shownText(face, 3);
    EXPECT_TRUE(cut.capped);
    EXPECT_EQ(cut.text, QStringLiteral("ab"));
    // A limit of 4 units holds "ab" plus the whole surrogate pair, so the emoji survives.
    EXPECT_EQ(FilePreviewContent::shownText(face, 4).text, QString::fromUtf8("ab\U0001F600"));
}

namespace {

// Fixture with a project root of five entries, each aimed at one preview outcome: text, image,
// binary notice, oversized text, and gone.txt, which has no content entry. The store is given a
// workspace and an engine address before the view is built, so the first listing can load at once.
class FilePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString png = QString::fromLatin1(pngBytes().toBase64());
        files.folders[QStringLiteral(".")] = {file(QStringLiteral("README.md"), 512), file(QStringLiteral("img.png"), 900),
                                              file(QStringLiteral("blob.bin"), 64), file(QStringLiteral("big.log"), 3'000'000),
                                              file(QStringLiteral("gone.txt"))};
        files.files[QStringLiteral("README.md")] = OCFileContent{
            QStringLiteral("text"),
            QStringLiteral("# Shop\n\nA small shop. This line is long enough that it has to scroll sideways rather than wrap "
                           "onto the next line, as code does.\n\n    npm install\n    npm run dev")};
        files.files[QStringLiteral("img.png")] = binary(png, QStringLiteral("base64"), QStringLiteral("image/png"));
        files.files[QStringLiteral("blob.bin")] =
            binary(QStringLiteral("AAECAwQF"), QStringLiteral("base64"), QStringLiteral("application/octet-stream"));
        // More characters than the preview shows, so selecting this file produces a capped text
        // page.
        files.files[QStringLiteral("big.log")] = OCFileContent{QStringLiteral("text"), QString(2'500'000, QLatin1Char('x'))};
        // The state is set before the view exists, so the view's first load already sees an
        // engine.
        recording.setState([](AppFeature::State& s) {
            s.workspacePath = QStringLiteral("/srv/shop");
            s.runtimeDescriptor = engineAt(4096);
        });
        view = std::make_unique<FilesSubTab>(recording.store, context, files.client());
        view->resize(900, 520);
        view->show();
    }

    void TearDown() override
    {
        // The view is destroyed before held requests are released, so the late answers reach no
        // view.
        view.reset();
        files.hold = false;
        files.answerAll();
    }

    // A missing row records a fatal failure and returns from this helper without clicking.
    void click(const char* path)
    {
        FileRow* row = view->row(QString::fromLatin1(path));
        ASSERT_NE(row, nullptr) << path;
        QTest::mouseClick(row, Qt::LeftButton);
    }
    FilePreviewPane* pane() const { return view->preview(); }

    FakeFiles files;
    RecordingStore recording;
    UiContext context;
    std::unique_ptr<FilesSubTab> view;
};

} // namespace

TEST_F(FilePreviewTest, ShowsTextMonospacedAndUnwrapped)
{
    // Before any click the pane shows the placeholder page.
    EXPECT_EQ(pane()->page(), FilePreviewPane::Page::placeholder);
    EXPECT_EQ(pane()->stateView()->title(), QStringLiteral("Select a file on the left"));
    saveScreenshot(view.get(), QStringLiteral("file-preview-placeholder"));
    click("README.md");
    ASSERT_EQ(pane()->page(), FilePreviewPane::Page::text);
    EXPECT_EQ(pane()->headerText(), QStringLiteral("README.md"));
    QPlainTextEdit* text = pane()->textView();
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("# Shop")));
    // Lines are not wrapped, so the README's long line scrolls sideways as code would.
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
    // A short file produces an empty capped note.
    EXPECT_TRUE(pane()->cappedNote().isEmpty());
    saveScreenshot(view.get(), QStringLiteral("file-preview-text"));
}

TEST_F(FilePreviewTest, ShowsPicturesAndTheBinaryNotice)
{
    click("img.png");
    ASSERT_EQ(pane()->page(), FilePreviewPane::Page::image);
    // The decoded picture keeps the PNG's 64x40 size.
    EXPECT_EQ(pane()->picture().size(), QSize(64, 40));
    saveScreenshot(view.get(), QStringLiteral("file-preview-image"));

    click("blob.bin");
    ASSERT_EQ(pane()->page(), FilePreviewPane::Page::notice);
    // The notice is found by object name, and its detail shows the file's MIME type.
    auto* notice = pane()->findChild<FilesStateView*>(QStringLiteral("file-preview-binary-notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title(), QString::fromUtf8("Binary file — preview unavailable"));
    EXPECT_EQ(notice->detail(), QStringLiteral("application/octet-stream"));
    saveScreenshot(view.get(), QStringLiteral("file-preview-binary"));
}

TEST_F(FilePreviewTest, CapsALargeText)
{
    click("big.log");
    ASSERT_EQ(pane()->page(), FilePreviewPane::Page::text);
    // The shown text has exactly the preview's character limit, not the file's full length.
    EXPECT_EQ(pane()->textView()->toPlainText().size(), FilePreviewContent::maxTextCharacters);
    EXPECT_EQ(pane()->cappedNote(), QStringLiteral("Showing the first 2 MB of the file"));
    saveScreenshot(view.get(), QStringLiteral("file-preview-capped"));
}

TEST_F(FilePreviewTest, ErrorsStayUntilAnotherFileLoads)
{
    // Every request now fails with status 500, which the pane shows as its error detail.
    files.failStatus = 500;
    click("gone.txt");
    ASSERT_EQ(pane()->page(), FilePreviewPane::Page::error);
    EXPECT_EQ(pane()->stateView()->title(), QStringLiteral("Couldn't preview"));
    EXPECT_EQ(pane()->stateView()->detail(), QStringLiteral("Sidecar returned HTTP 500"));
    saveScreenshot(view.get(), QStringLiteral("file-preview-error"));

    files.failStatus.reset();
    // Answers are held so the loading page can be observed. The error page gives way only when
    // another file starts loading, and answerAll then delivers the text.
    files.hold = true;
    click("README.md");
    EXPECT_EQ(pane()->page(), FilePreviewPane::Page::loading);
    saveScreenshot(view.get(), QStringLiteral("file-preview-loading"));
    files.answerAll();
    EXPECT_EQ(pane()->page(), FilePreviewPane::Page::text);
}

TEST_F(FilePreviewTest, TheEngineStoppingShowsThePlaceholderAndKeepsTheRowChosen)
{
    click("README.md");
    ASSERT_EQ(pane()->page(), FilePreviewPane::Page::text);
    // Removing the engine address returns the pane to the placeholder. The row stays selected and
    // the view reports the engine as not ready.
    recording.setState([](AppFeature::State& s) { s.runtimeDescriptor.reset(); });
    EXPECT_EQ(pane()->page(), FilePreviewPane::Page::placeholder);
    EXPECT_TRUE(view->row(QStringLiteral("README.md"))->isSelected());
    EXPECT_EQ(view->error(), QStringLiteral("Sidecar not ready"));

    // Back at another address: the same file loads again without a click.
    recording.setState([](AppFeature::State& s) { s.runtimeDescriptor = engineAt(4100); });
    EXPECT_EQ(pane()->page(), FilePreviewPane::Page::text);
    // The list also returns to its rows once the engine is back.
    EXPECT_EQ(view->listPage(), FilesSubTab::ListPage::rows);
}

} // namespace file_preview_tests
