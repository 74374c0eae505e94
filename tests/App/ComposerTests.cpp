// The chat screen's composer, offscreen against a recording store: keys, the text following the
// state, Send and Stop, attachments from the panel, paste and drop, and the permission-mode menu.

#include "ComposerTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/AttachmentChip.h"
#include "Chat/Composer.h"
#include "Chat/ComposerTextEdit.h"
#include "Chat/PastedDataStore.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace composer_tests {

using namespace AppFeature::actions;

namespace {

// Each test gets its own temporary directory holding both the files it attaches and the
// pasted-data folder, a recording store that reduces the composer's actions, and a Composer built
// by make().
class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path below is derived from this directory, so an invalid one stops the test before
        // anything is written.
        ASSERT_TRUE(files.isValid());
        pasted = std::make_shared<PastedDataStore>(files.path() + QStringLiteral("/quelt-attachments"));
        // Opened up front so the private folder exists before any paste or drop writes into it.
        ASSERT_TRUE(pasted->open());
        recording.respond = composertest::applyComposerActions;
        // A ready engine and a workspace form the baseline in which Send can be enabled.
        recording.setState([](AppFeature::State& s) {
            s.sidecarReady = true;
            s.workspacePath = QStringLiteral("/Users/me/projects/shop");
        });
    }

    // Kept apart from SetUp so a test can change state before the composer is built. The chooser
    // reads chosenFiles through this at click time, so tests may set it after make(), and each
    // call records the panel's message.
    Composer& make()
    {
        ComposerChoosers choosers;
        choosers.chooseFiles = [this](QWidget*, const QString& message) {
            panelMessages << message;
            return chosenFiles;
        };
        composer = std::make_unique<Composer>(recording.store, context, choosers, pasted);
        // A fixed size gives stable screenshots and a known height for the drop point.
        composer->resize(760, 200);
        composer->show();
        return *composer;
    }

    ComposerTextEdit* input() const { return composer->findChild<ComposerTextEdit*>(QStringLiteral("chat-input")); }
    QToolButton* button(const char* name) const { return composer->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // The number of SendChatDraft actions recorded so far.
    std::size_t sends() const { return recording.sentOf<SendChatDraft>().size(); }
    // Names of the files in the pasted-data folder, sorted by name.
    QStringList pastedFiles() const
    {
        return QDir(pasted->folder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Creates the file at the temporary directory's root, outside the pasted-data folder, so
    // attaching it can be told apart from a copy. The QFile closes and flushes when it goes out of
    // scope.
    QString writeFile(const QString& name, const QByteArray& bytes = "x")
    {
        QFile file(files.path() + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Members are destroyed in reverse order, so the composer goes first, before the store and
    // context it was built on, and the directory goes last.
    QTemporaryDir files;
    std::shared_ptr<PastedDataStore> pasted;
    RecordingStore recording;
    UiContext context;
    QList<QUrl> chosenFiles;
    QStringList panelMessages;
    std::unique_ptr<Composer> composer;
};

// The image encoded in the named format in memory; the result is empty if the format cannot be
// written.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 12×8 solid image, small enough to compare by size after a round trip.
QImage sampleImage()
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// The format QImageReader reports for the file, empty if it cannot be read.
QByteArray formatOf(const QString& path)
{
    QImageReader reader(path);
    return reader.format();
}

} // namespace

// Shift+Return adds a line break, while Return and keypad Enter send without inserting anything.
// Every keystroke is echoed to the state as UpdateChatDraft.
TEST_F(ComposerTest, ReturnSendsAndShiftReturnBreaksTheLine)
{
    make();
    QTest::keyClicks(input(), QStringLiteral("hi"));
    QTest::keyClick(input(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input(), QStringLiteral("there"));
    EXPECT_EQ(sends(), 0u);
    EXPECT_EQ(recording.store.state().chatDraft, QStringLiteral("hi\nthere"));
    EXPECT_EQ(recording.sentOf<UpdateChatDraft>().back().text, QStringLiteral("hi\nthere"));

    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(sends(), 1u);
    QTest::keyClick(input(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sends(), 2u);
    // The text is unchanged after both sends because the recording reducer does not clear the
    // draft on SendChatDraft.
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("hi\nthere")) << "Return inserts nothing";
}

TEST_F(ComposerTest, ReturnSendsEvenWhenSendCannot)
{
    // The field's submit never checks; the reducer drops what it cannot send.
    struct Case {
        const char* name;
        std::function<void(AppFeature::State&)> state;
        // Marks the cases where the composer itself reports it can send.
        bool canSend; // streaming does not enter it: the Stop button stands in for Send then
    } cases[] = {
        {"blank draft", [](AppFeature::State& s) { s.chatDraft = QStringLiteral("  \n "); }, false},
        {"engine not ready",
         [](AppFeature::State& s) {
             s.chatDraft = QStringLiteral("hello");
             s.sidecarReady = false;
         },
         false},
        {"streaming",
         [](AppFeature::State& s) {
             s.chatDraft = QStringLiteral("hello");
             s.isStreaming = true;
         },
         true},
    };
    make();
    for (const Case& c : cases) {
        recording.setState(c.state);
        const std::size_t before = sends();
        // Plain Return sends in every case. Ctrl+Return counts only when sending is possible, and
        // in each case here it is not, or Send is hidden behind Stop.
        QTest::keyClick(input(), Qt::Key_Return);
        EXPECT_EQ(sends(), before + 1) << c.name;
        QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(sends(), before + 1) << c.name << ": Ctrl+Return is the send button's, which cannot send";
        EXPECT_EQ(composer->canSend(), c.canSend) << c.name;
        // Restores streaming and readiness between cases; the next case overwrites the draft
        // itself.
        recording.setState([](AppFeature::State& s) {
            s.isStreaming = false;
            s.sidecarReady = true;
        });
    }
}

TEST_F(ComposerTest, TypingWhileTheStateEchoesNeverMovesTheCursor)
{
    make();
    QTest::keyClicks(input(), QStringLiteral("hello"));
    QTest::keyClick(input(), Qt::Key_Home);
    QTest::keyClick(input(), Qt::Key_Right);
    QTest::keyClick(input(), Qt::Key_Right);
    QTest::keyClicks(input(), QStringLiteral("XY"));
    EXPECT_EQ(recording.store.state().chatDraft, QStringLiteral("heXYllo"));
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("heXYllo"));
    // Position 4 is just after "heXY": the echoed state did not move the cursor to the end.
    EXPECT_EQ(input()->textCursor().position(), 4);

    // A selection survives an echo too.
    QTest::keyClick(input(), Qt::Key_Left, Qt::ShiftModifier);
    // Echoing identical text must leave the one-character selection made above.
    recording.setState([](AppFeature::State& s) { s.chatDraft = QStringLiteral("heXYllo"); });
    EXPECT_EQ(input()->textCursor().selectedText(), QStringLiteral("Y"));

    // A change from elsewhere (a sent draft, a new folder) replaces the text without an edit.
    const std::size_t edits = recording.sentOf<UpdateChatDraft>().size();
    recording.setState([](AppFeature::State& s) { s.chatDraft.clear(); });
    EXPECT_EQ(input()->toPlainText(), QString());
    recording.setState([](AppFeature::State& s) { s.chatDraft = QStringLiteral("from a demo"); });
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("from a demo"));
    // 11 is the length of "from a demo", so the cursor ends up after the replaced text.
    EXPECT_EQ(input()->textCursor().position(), 11);
    EXPECT_EQ(recording.sentOf<UpdateChatDraft>().size(), edits);
}

TEST_F(ComposerTest, SendIsEnabledOnlyWithContentAndAReadyEngine)
{
    struct Case {
        const char* name;
        QString draft;
        bool attachment;
        bool ready;
        bool canSend;
    } cases[] = {
        {"text", QStringLiteral("build it"), false, true, true},
        {"blank text", QStringLiteral(" \n\t"), false, true, false},
        {"attachment only", QString(), true, true, true},
        {"engine starting", QStringLiteral("build it"), false, false, false},
        {"nothing", QString(), false, true, false},
    };
    make();
    // Written once and attached to each case that needs it under the fixed id "IMAGE".
    const QString image = writeFile(QStringLiteral("shot.png"));
    for (const Case& c : cases) {
        recording.setState([&](AppFeature::State& s) {
            s.chatDraft = c.draft;
            s.sidecarReady = c.ready;
            s.attachedFiles.clear();
            if (c.attachment)
                s.attachedFiles.append(AttachedFile(QUrl::fromLocalFile(image), QStringLiteral("IMAGE")));
        });
        QToolButton* send = button("chat-send-button");
        EXPECT_TRUE(send->isVisible()) << c.name;
        EXPECT_EQ(send->isEnabled(), c.canSend) << c.name;
        EXPECT_EQ(composer->canSend(), c.canSend) << c.name;
        const std::size_t before = sends();
        // A click and Ctrl+Return each send once when Send is enabled, giving two sends; a
        // disabled button gives neither.
        QTest::mouseClick(send, Qt::LeftButton);
        QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(sends(), before + (c.canSend ? 2 : 0)) << c.name;
    }
}

TEST_F(ComposerTest, StopReplacesSendWhileStreaming)
{
    make();
    recording.setState([](AppFeature::State& s) {
        s.chatDraft = QStringLiteral("next");
        s.isStreaming = true;
    });
    EXPECT_FALSE(button("chat-send-button")->isVisible());
    QToolButton* stop = button("chat-abort-button");
    ASSERT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->property(IconRegistry::symbolProperty).toString(), QStringLiteral("stop.circle.fill"));
    EXPECT_EQ(stop->accessibleName(), QStringLiteral("Stop"));
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(recording.sentOf<AbortCurrentSession>().size(), 1u);
    // A draft is present, yet Ctrl+Return sends nothing while Stop stands in for Send.
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends(), 0u);
    saveScreenshot(composer.get(), QStringLiteral("composer-streaming"));

    // When streaming ends, Send comes back and the same Stop button hides.
    recording.setState([](AppFeature::State& s) { s.isStreaming = false; });
    EXPECT_TRUE(button("chat-send-button")->isVisible());
    EXPECT_FALSE(stop->isVisible());
}

TEST_F(ComposerTest, ThePanelAttachesEachChosenFileInOrderAndCancelAttachesNone)
{
    make();
    chosenFiles = {QUrl::fromLocalFile(writeFile(QStringLiteral("a.png"))),
                   QUrl::fromLocalFile(writeFile(QStringLiteral("b.pdf"))),
                   QUrl::fromLocalFile(writeFile(QStringLiteral("c.txt")))};
    // One click attaches all three files as separate AttachFile actions, in the order the chooser
    // returned them.
    QTest::mouseClick(button("chat-attach-button"), Qt::LeftButton);
    const auto attached = recording.sentOf<AttachFile>();
    ASSERT_EQ(attached.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(attached[std::size_t(i)].url, chosenFiles[i]);
    EXPECT_EQ(panelMessages, QStringList{QStringLiteral("Select files to attach")});

    // An empty list stands for a cancelled panel: the count stays at three.
    chosenFiles.clear();
    QTest::mouseClick(button("chat-attach-button"), Qt::LeftButton);
    EXPECT_EQ(recording.sentOf<AttachFile>().size(), 3u);
}

TEST_F(ComposerTest, ChipsShowTheTypeAndRemoveByID)
{
    make();
    struct Case {
        QString name;
        QString symbol;
    } cases[] = {
        {QStringLiteral("photo.jpeg"), QStringLiteral("photo")},
        {QStringLiteral("report.xlsx"), QStringLiteral("doc.badge.gearshape")},
        {QStringLiteral("old.doc"), QStringLiteral("doc.badge.gearshape")},
        {QStringLiteral("paper.pdf"), QStringLiteral("doc.richtext")},
        {QStringLiteral("notes.txt"), QStringLiteral("doc")},
    };
    for (const Case& c : cases)
        recording.store.send(AttachFile{.url = QUrl::fromLocalFile(writeFile(c.name))});
    const QList<AttachedFile> files = recording.store.state().attachedFiles;
    ASSERT_EQ(files.size(), 5);
    QList<AttachmentChip*> chips;
    for (int i = 0; i < files.size(); ++i) {
        auto* chip = composer->findChild<AttachmentChip*>(QStringLiteral("attachment-chip-") + files[i].id);
        ASSERT_NE(chip, nullptr) << cases[i].name.toStdString();
        auto* icon = chip->findChild<QWidget*>(QStringLiteral("attachment-icon"));
        EXPECT_EQ(icon->property(IconRegistry::symbolProperty).toString(), cases[i].symbol) << cases[i].name.toStdString();
        chips << chip;
    }
    saveScreenshot(composer.get(), QStringLiteral("composer-attachments"));

    // Removing one keeps the other chips as they are.
    QTest::mouseClick(chips[1]->findChild<QToolButton*>(QStringLiteral("attachment-remove")), Qt::LeftButton);
    ASSERT_EQ(recording.sentOf<RemoveAttachment>().size(), 1u);
    EXPECT_EQ(recording.sentOf<RemoveAttachment>()[0].attachmentID, files[1].id);
    // Chips are removed with deferred deletion, so posted DeferredDelete events are delivered
    // before the chips are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(composer->findChildren<AttachmentChip*>().size(), 4);
    // The same pointer shows that the remaining chip was kept, not rebuilt.
    EXPECT_EQ(composer->findChild<AttachmentChip*>(QStringLiteral("attachment-chip-") + files[0].id), chips[0]);

    // The same file again is the reducer's to ignore: no second chip.
    recording.store.send(AttachFile{.url = files[0].url});
    EXPECT_EQ(composer->findChildren<AttachmentChip*>().size(), 4);
}

TEST_F(ComposerTest, APastedImageBecomesAPngFileInThePrivateFolderAndAChip)
{
    make();
    input()->setFocus();
    QApplication::clipboard()->setImage(sampleImage());
    QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
    // The file may be written off the event loop, so the test polls until the attachment shows up.
    ASSERT_TRUE(waitUntil([&] { return !recording.sentOf<AttachFile>().empty(); }));
    EXPECT_EQ(input()->toPlainText(), QString()) << "an image pastes no text";

    const QUrl url = recording.sentOf<AttachFile>()[0].url;
    ASSERT_TRUE(url.isLocalFile());
    const QFileInfo file(url.toLocalFile());
    // The file sits directly in the store's folder.
    EXPECT_EQ(file.absolutePath(), QFileInfo(pasted->folder()).absoluteFilePath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("pasted-"))) << file.fileName().toStdString();
    EXPECT_EQ(file.suffix(), QStringLiteral("png"));
    EXPECT_EQ(formatOf(file.filePath()), QByteArray("png"));
    EXPECT_EQ(QImage(file.filePath()).size(), sampleImage().size());
    // Any group or other bit set on the folder would make the masked value nonzero.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ((QFileInfo(pasted->folder()).permissions() & others).toInt(), 0) << "the folder is this user's alone";
    ASSERT_EQ(recording.store.state().attachedFiles.size(), 1);
    const AttachedFile& attached = recording.store.state().attachedFiles[0];
    auto* chip = composer->findChild<AttachmentChip*>(QStringLiteral("attachment-chip-") + attached.id);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->symbol(), QStringLiteral("photo"));

    // Plain text still pastes as text.
    QApplication::clipboard()->setText(QStringLiteral("just words"));
    QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("just words"));
    // Still a single attachment: a text paste inserts text and writes no file.
    EXPECT_EQ(recording.sentOf<AttachFile>().size(), 1u);
}

TEST_F(ComposerTest, PastedImageDataOfAnyTypeIsWrittenAsPng)
{
    make();
    // TIFF and JPEG data are both re-encoded, so the file and its bytes are PNG in every case.
    for (const char* format : {"tiff", "jpeg", "png"}) {
        QMimeData data;
        data.setData(QStringLiteral("image/") + QString::fromLatin1(format), encoded(sampleImage(), format));
        const std::size_t before = recording.sentOf<AttachFile>().size();
        ASSERT_TRUE(composer->handlePaste(data)) << format;
        ASSERT_TRUE(waitUntil([&] { return recording.sentOf<AttachFile>().size() == before + 1; })) << format;
        const QString path = recording.sentOf<AttachFile>().back().url.toLocalFile();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".png"))) << format;
        EXPECT_EQ(formatOf(path), QByteArray("png")) << format << ": the bytes match the name";
    }
}

TEST_F(ComposerTest, APastedOrDroppedFileAttachesItselfWithoutACopy)
{
    make();
    const QUrl report = QUrl::fromLocalFile(writeFile(QStringLiteral("report.pdf")));
    QMimeData copied;
    copied.setUrls({report});
    // A URL on the clipboard attaches that very file, so the AttachFile URL equals the original.
    EXPECT_TRUE(composer->handlePaste(copied));
    ASSERT_EQ(recording.sentOf<AttachFile>().size(), 1u);
    EXPECT_EQ(recording.sentOf<AttachFile>()[0].url, report);

    // A real drop on the composer, as the window system delivers it.
    const QUrl sheet = QUrl::fromLocalFile(writeFile(QStringLiteral("sheet.xlsx")));
    // On the heap because both events hold a pointer to it; it is deleted only after the drop has
    // been handled.
    auto* dragged = new QMimeData;
    dragged->setUrls({sheet, QUrl(QStringLiteral("https://example.com/page"))});
    // A point inside the composer, ten pixels above its bottom edge.
    const QPoint at(20, composer->height() - 10);
    QDragEnterEvent enter(at, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(composer.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Entering marks the composer as a drop target and the drop clears it; the screenshot captures
    // the marked state.
    EXPECT_TRUE(composer->isDropTargeted());
    saveScreenshot(composer.get(), QStringLiteral("composer-drop-target"));
    QDropEvent drop(QPointF(at), Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(composer.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(composer->isDropTargeted());
    delete dragged;

    // Of the two URLs only the local file is attached.
    ASSERT_EQ(recording.sentOf<AttachFile>().size(), 2u) << "the web link is not a file";
    EXPECT_EQ(recording.sentOf<AttachFile>()[1].url, sheet);
    EXPECT_TRUE(pastedFiles().isEmpty()) << "files are never copied";
}

TEST_F(ComposerTest, DroppedDataWithoutAFileIsWrittenByType)
{
    make();
    struct Case {
        const char* name;
        QString format;
        QByteArray bytes;
        QString extension;
    } cases[] = {
        {"pdf", QStringLiteral("application/pdf"), QByteArray("%PDF-1.4\n%%EOF\n"), QStringLiteral("pdf")},
        {"tiff", QStringLiteral("image/tiff"), encoded(sampleImage(), "tiff"), QStringLiteral("tiff")},
        {"jpeg", QStringLiteral("image/jpeg"), encoded(sampleImage(), "jpeg"), QStringLiteral("png")},
        {"other data", QStringLiteral("application/octet-stream"), QByteArray("\x01\x02\x03", 3), QStringLiteral("bin")},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(c.format, c.bytes);
        const std::size_t before = recording.sentOf<AttachFile>().size();
        ASSERT_TRUE(composer->handleDrop(data)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return recording.sentOf<AttachFile>().size() == before + 1; })) << c.name;
        const QFileInfo file(recording.sentOf<AttachFile>().back().url.toLocalFile());
        EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("dropped-"))) << c.name;
        EXPECT_EQ(file.suffix(), c.extension) << c.name;
        // Image data converted to PNG no longer matches the dropped bytes, so only the cases kept
        // as they are get a byte-for-byte check.
        if (c.extension != u"png") {
            QFile written(file.filePath());
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), c.bytes) << c.name;
        }
    }

    // Text alone is not an attachment: the drop is refused; so is an empty one.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    // Plain text and empty data are both refused, and a drag carrying only text is not accepted on
    // entry either.
    EXPECT_FALSE(composer->handleDrop(text));
    EXPECT_FALSE(composer->handleDrop(QMimeData()));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(composer.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(ComposerTest, TheModeMenuShowsTheModeAndSendsEveryChoice)
{
    make();
    auto* mode = button("chat-permission-mode-menu");
    ASSERT_NE(mode, nullptr);
    // The default mode is Autopilot, shown with its text and symbol.
    EXPECT_EQ(mode->text(), QStringLiteral("Autopilot"));
    EXPECT_EQ(mode->property(IconRegistry::symbolProperty).toString(), QStringLiteral("bolt.circle"));

    QMenu* menu = mode->menu();
    ASSERT_EQ(menu->actions().size(), 3);
    QStringList names;
    for (QAction* item : menu->actions())
        names << item->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Autopilot"), QStringLiteral("Smart"), QStringLiteral("Manual")}));
    EXPECT_EQ(menu->actions()[0]->property(IconRegistry::symbolProperty).toString(), QStringLiteral("checkmark"));

    // Triggering the same choice twice sends two actions: the menu does not filter out the current
    // mode.
    menu->actions()[2]->trigger();
    menu->actions()[2]->trigger();
    ASSERT_EQ(recording.sentOf<SetPermissionMode>().size(), 2u) << "the current mode is sent again";
    EXPECT_EQ(recording.sentOf<SetPermissionMode>()[1].mode, AppFeature::PermissionMode::manual);
    EXPECT_EQ(mode->text(), QStringLiteral("Manual"));
    EXPECT_EQ(mode->property(IconRegistry::symbolProperty).toString(), QStringLiteral("hand.raised"));
    EXPECT_EQ(menu->actions()[2]->property(IconRegistry::symbolProperty).toString(), QStringLiteral("checkmark"));
    // The checkmark moves to the new choice and the old one's symbol is cleared.
    EXPECT_TRUE(menu->actions()[0]->property(IconRegistry::symbolProperty).toString().isEmpty());

    // Switching language relabels the mode button, the placeholder and Send without rebuilding the
    // composer.
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(mode->text(), QStringLiteral("Ручной"));
    EXPECT_EQ(input()->placeholderText(), QStringLiteral("Что хотите создать?"));
    EXPECT_EQ(button("chat-send-button")->accessibleName(), QStringLiteral("Отправить"));
}

TEST_F(ComposerTest, TheFieldGrowsFromThreeToFourteenLines)
{
    make();
    const int empty = input()->height();
    recording.setState([](AppFeature::State& s) { s.chatDraft = QStringLiteral("1\n2\n3\n4\n5\n6"); });
    const int six = input()->height();
    EXPECT_GT(six, empty);
    recording.setState([](AppFeature::State& s) { s.chatDraft = QStringLiteral("line\n").repeated(30); });
    const int many = input()->height();
    recording.setState([](AppFeature::State& s) { s.chatDraft = QStringLiteral("line\n").repeated(40); });
    // Thirty and forty lines give the same height because growth stops at fourteen lines and the
    // rest scrolls.
    EXPECT_EQ(input()->height(), many) << "beyond fourteen lines it scrolls";
    const int line = input()->fontMetrics().lineSpacing();
    // Three lines are shorter than the field's least height, so measure the growth from six.
    EXPECT_NEAR(many - six, 8 * line, 2);
    saveScreenshot(composer.get(), QStringLiteral("composer-tall"));
}

} // namespace composer_tests
