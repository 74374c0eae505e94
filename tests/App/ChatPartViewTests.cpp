/*
 * Widget tests for the chat part views: each test builds a view on a fresh UiContext, gives it
 * text or a part made with the chattest helpers, then checks its document, its child widgets found
 * by object name, or its pixels. MarkdownTextPart is compared fragment by fragment through the
 * helpers below, so both text and character formats count. ReasoningCard and CodeOutputView share
 * a capped, scrolling text box whose label text boxText reads back. PartViewMemory carries a
 * card's open or closed state across card instances, and TranscriptScrollWatch signatures are
 * checked as plain strings. Several tests size a view to its height for a fixed width and save a
 * screenshot.
 */
#include "ChatTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/CodeOutputView.h"
#include "Chat/MarkdownTextPart.h"
#include "Chat/PartViewMemory.h"
#include "Chat/ReasoningCard.h"
#include "Chat/TodoListView.h"
#include "Chat/TranscriptScrollWatch.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <tuple>

namespace chat_part_view_tests {

using namespace chattest;

namespace {

// The character format at the first occurrence of `needle` in the part's document.
QTextCharFormat formatOf(const MarkdownTextPart& part, const QString& needle)
{
    // A fragment is a run of one format inside one block, so a needle that spans two formats or a
    // line break is never found; the first match in document order wins.
    const QTextDocument* doc = part.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text().contains(needle))
                return fragment.charFormat();
        }
    // A miss marks the test failed but still returns a default format, so the caller's checks fail
    // instead of crashing.
    ADD_FAILURE() << "no fragment with " << needle.toStdString();
    return {};
}

QString boxText(const QWidget& view, const char* name)
{
    // The box is looked up by object name among all descendants; a missing box gives an empty
    // string rather than a null dereference.
    auto* box = view.findChild<QScrollArea*>(QString::fromLatin1(name));
    return box ? qobject_cast<QLabel*>(box->widget())->text() : QString();
}

// Each fragment of the document: its text, weight, italics, code and link.
std::vector<std::tuple<QString, int, bool, bool, QString>> fragmentsOf(const MarkdownTextPart& part)
{
    std::vector<std::tuple<QString, int, bool, bool, QString>> out;
    const QTextDocument* doc = part.document();
    // Walks every block so two documents compare equal only when they split the text into the same
    // fragments with the same styling.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            out.emplace_back(it.fragment().text(), f.fontWeight(), f.fontItalic(), f.fontFixedPitch(), f.anchorHref());
        }
        // The marker puts block boundaries into the comparison; otherwise a bold "a" followed by a
        // plain "b" in one block would match the same two runs split over two blocks.
        out.emplace_back(QStringLiteral("<block>"), 0, false, false, QString());
    }
    return out;
}

} // namespace

TEST(MarkdownTextPart, StylesStrongAndCodeAndKeepsBlockSyntaxAndWhitespaceLiteral)
{
    UiContext context;
    MarkdownTextPart part(context, {});
    // Heading and list markers and the raw HTML stay as typed, while ** and backticks are
    // consumed, as the plain text below shows; the two spaces survive unchanged.
    part.setText(QStringLiteral("# h\n- **bold** and `code`  two spaces <b>raw</b>"));
    EXPECT_EQ(part.toPlainText(), QStringLiteral("# h\n- bold and code  two spaces <b>raw</b>"));
    EXPECT_EQ(formatOf(part, QStringLiteral("bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(part, QStringLiteral("code")).fontFixedPitch());
    // The heading line is not styled as a heading: its weight stays below bold.
    EXPECT_NE(formatOf(part, QStringLiteral("# h")).fontWeight(), QFont::Bold);
    // The <b> tags stay text and make no anchor.
    EXPECT_FALSE(formatOf(part, QStringLiteral("raw")).isAnchor());
}

TEST(MarkdownTextPart, AStreamedTextShowsExactlyWhatTheWholeTextShows)
{
    // Deltas that close a span opened earlier, break lines (CR LF included), start and end links,
    // open, fill and close a fence and end paragraphs, so later text changes how earlier text is drawn.
    const QList<QStringList> streams{
        {QStringLiteral("Plan: **bo"), QStringLiteral("ld** and `co"), QStringLiteral("de`\r\n- "),
         QStringLiteral("see [docs](https://exa"), QStringLiteral("mple.com) *now"),
         QStringLiteral("* \u2014 done\n\nNext ~~old~~ new **x")},
        {QStringLiteral("Code:\n``"), QStringLiteral("`cpp\nint a = w*h"), QStringLiteral("*2; // <b>\n``"),
         QStringLiteral("`\n\n*after* the fence\n"), QStringLiteral("\n```\nopen *again"),
         QStringLiteral("*\n```\ndone **now**")}};
    UiContext context;
    // Each prefix of a stream is set on one long-lived part and on a freshly built part; whatever
    // the streamed part keeps from earlier calls must not change the result.
    for (const QStringList& deltas : streams) {
        MarkdownTextPart streamed(context, {});
        QString text;
        for (const QString& delta : deltas) {
            text += delta;
            streamed.setText(text);
            MarkdownTextPart whole(context, {});
            whole.setText(text);
            // ASSERT stops at the first plain-text mismatch, since a fragment diff would only
            // repeat it; the text so far is printed to locate the step.
            ASSERT_EQ(streamed.toPlainText(), whole.toPlainText()) << text.toStdString();
            EXPECT_EQ(fragmentsOf(streamed), fragmentsOf(whole)) << text.toStdString();
        }
        // A text that is not a continuation (an edited part) is shown as it is, too.
        streamed.setText(QStringLiteral("Rewritten **from** scratch"));
        // The new text does not start with the old one, so the streamed part must redraw from
        // scratch instead of appending.
        MarkdownTextPart whole(context, {});
        whole.setText(QStringLiteral("Rewritten **from** scratch"));
        EXPECT_EQ(fragmentsOf(streamed), fragmentsOf(whole));
    }
}

TEST(MarkdownTextPart, AFencedBlockIsShownVerbatimInTheCodeFont)
{
    UiContext context;
    // The code line holds asterisks, HTML and double asterisks that would be styled outside a
    // fence.
    const QString code = QStringLiteral("int area = w*h*2; // <b>not bold</b> and **not strong**");
    {
        MarkdownTextPart part(context, {});
        part.setText(QStringLiteral("The area:\n```cpp\n") + code + QStringLiteral("\nreturn `area`;\n```\nDone **now**."));
        // The backticks on the second fenced line must stay in the text as well.
        EXPECT_TRUE(part.toPlainText().contains(code + QStringLiteral("\nreturn `area`;"))) << part.toPlainText().toStdString();
        const QTextCharFormat inFence = formatOf(part, QStringLiteral("w*h*2"));
        EXPECT_TRUE(inFence.fontFixedPitch());
        EXPECT_FALSE(inFence.fontItalic());
        EXPECT_NE(inFence.fontWeight(), QFont::Bold);
        // After the closing fence, inline markup works again.
        EXPECT_EQ(formatOf(part, QStringLiteral("now")).fontWeight(), QFont::Bold);
        EXPECT_FALSE(formatOf(part, QStringLiteral("The area")).fontFixedPitch());
        // heightForWidth gives the laid-out height at 560 px, so the screenshot shows the whole
        // document.
        part.resize(560, part.heightForWidth(560));
        saveScreenshot(&part, QStringLiteral("markdown-fenced-code"));
    }
    // Still streaming: the closing fence has not come yet.
    MarkdownTextPart streaming(context, {});
    // There is no closing fence, yet the block is still drawn as code up to the end of the text.
    streaming.setText(QStringLiteral("The area:\n```cpp\n") + code);
    EXPECT_TRUE(streaming.toPlainText().endsWith(code)) << streaming.toPlainText().toStdString();
    const QTextCharFormat inOpenFence = formatOf(streaming, QStringLiteral("w*h*2"));
    EXPECT_TRUE(inOpenFence.fontFixedPitch());
    EXPECT_FALSE(inOpenFence.fontItalic());
    streaming.resize(560, streaming.heightForWidth(560));
    saveScreenshot(&streaming, QStringLiteral("markdown-fenced-code-streaming"));
}

TEST(MarkdownTextPart, OnlyWebAndMailLinksAreLinksAndOnlyTheyOpen)
{
    UiContext context;
    std::vector<QUrl> opened;
    // The callback records every URL the part passes on for opening.
    MarkdownTextPart part(context, [&](const QUrl& url) { opened.push_back(url); });
    part.setText(QStringLiteral("[web](https://example.com) [auth](queltcode://auth?token=t) [js](javascript:alert(1)) "
                                "[file](file:///etc/passwd)"));
    // Only the https link keeps an anchor, with its href unchanged; the custom scheme, javascript:
    // and file: links stay plain text.
    EXPECT_EQ(formatOf(part, QStringLiteral("web")).anchorHref(), QStringLiteral("https://example.com"));
    for (const char* label : {"auth", "js", "file"})
        EXPECT_FALSE(formatOf(part, QString::fromLatin1(label)).isAnchor()) << label;

    // Even an anchor that reached the view some other way does not open.
    Q_EMIT part.anchorClicked(QUrl(QStringLiteral("queltcode://auth?token=t")));
    // Emitting the signal directly skips the link formatting, so the scheme check must also sit on
    // the click path: of the two URLs only the https one reaches the callback.
    Q_EMIT part.anchorClicked(QUrl(QStringLiteral("https://example.com")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://example.com")));
}

TEST(MarkdownTextPart, KeepsTheSelectionWhenTextIsAppended)
{
    UiContext context;
    MarkdownTextPart part(context, {});
    part.setText(QStringLiteral("Hello world"));
    // Selects the first five characters, "Hello", with a cursor on the part's own document.
    QTextCursor cursor(part.document());
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    part.setTextCursor(cursor);
    // The new text extends the old one, and the selection must survive the update rather than be
    // reset.
    part.setText(QStringLiteral("Hello world, and more"));
    EXPECT_EQ(part.textCursor().selectedText(), QStringLiteral("Hello"));
}

TEST(ReasoningCard, ShortTextStartsOpenWithoutSwitchAndCountsCharacters)
{
    UiContext context;
    ReasoningCard card(context, nullptr);
    // false marks the part as finished. The count is 15: "one" 3, two newlines 2, "two" 3, "three
    // " 6 and the emoji 1, so the emoji counts as one character, not as its two UTF-16 units.
    card.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning"), QStringLiteral("one\ntwo\nthree 🙂")), false);
    card.resize(500, card.heightForWidth(500));
    card.show();
    EXPECT_TRUE(card.isExpanded());
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("reasoning-count"))->text(), QStringLiteral("15 chars"));
    // An open card shows the upward chevron; the symbol name is read from the property
    // IconRegistry sets.
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("reasoning-chevron"))->property(IconRegistry::symbolProperty),
              QStringLiteral("chevron.up"));
    // Short text needs no switch, so it stays hidden although the card is shown.
    EXPECT_FALSE(card.findChild<QPushButton*>(QStringLiteral("reasoning-expand-switch"))->isVisible());
}

TEST(ReasoningCard, LongFinishedTextStartsCollapsedAndShowMoreOpensIt)
{
    UiContext context;
    // Switching to Russian checks that the switch label follows the context's language.
    context.setLanguage(AppLanguage::ru);
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    ReasoningCard card(context, nullptr);
    card.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning"), lines.join(u'\n')), false);
    card.resize(500, card.heightForWidth(500));
    card.show();
    auto* toggle = card.findChild<QPushButton*>(QStringLiteral("reasoning-expand-switch"));
    EXPECT_FALSE(card.isExpanded());
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Показать больше"));
    // Collapsed, the box holds only the first five of the 40 lines.
    EXPECT_EQ(boxText(card, "reasoning-text"), QStringList(lines.mid(0, 5)).join(u'\n'));
    // The collapsed box is capped at 160 px; expanded it is capped at 220 px and the rest scrolls
    // inside it.
    EXPECT_LE(card.findChild<QScrollArea*>(QStringLiteral("reasoning-text"))->height(), 160);
    saveScreenshot(&card, QStringLiteral("chat-reasoning-collapsed"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(card.isExpanded());
    EXPECT_EQ(toggle->text(), QStringLiteral("Свернуть"));
    EXPECT_EQ(boxText(card, "reasoning-text"), lines.join(u'\n'));
    // Expanding changes the preferred height, so the card is resized again before the box is
    // measured.
    card.resize(500, card.heightForWidth(500));
    EXPECT_LE(card.findChild<QScrollArea*>(QStringLiteral("reasoning-text"))->height(), 220);
}

TEST(ReasoningCard, StreamingShowsWholeTextWithoutSwitchAndStaysOpenAfterwards)
{
    UiContext context;
    PartViewMemory memory;
    // 600 characters on one line, which is enough for a finished card to show the switch.
    const QString longText = QString(600, u'x');
    {
        ReasoningCard card(context, &memory);
        // true marks the part as streaming: the whole text shows and there is no switch.
        card.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning"), longText), true);
        card.show();
        EXPECT_FALSE(card.findChild<QPushButton*>(QStringLiteral("reasoning-expand-switch"))->isVisible());
        EXPECT_EQ(boxText(card, "reasoning-text"), longText);
        // The stream ends with one more character; the card stays open as it was while streaming,
        // but the switch now appears.
        card.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning"), longText + QStringLiteral("y")), false);
        EXPECT_TRUE(card.isExpanded());
        EXPECT_TRUE(card.findChild<QPushButton*>(QStringLiteral("reasoning-expand-switch"))->isVisible());
        // Closes the card; with a memory given, the choice is stored for part id r1.
        card.toggle();
    }
    // A card made again for the same part (its row scrolled away and back) keeps the user's choice.
    ReasoningCard again(context, &memory);
    // The new card reads r1's stored state from the shared memory and starts closed.
    again.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning"), longText + QStringLiteral("y")), false);
    EXPECT_FALSE(again.isExpanded());
}

TEST(ReasoningCard, EmptyTextShowsOnlyTheHeader)
{
    UiContext context;
    ReasoningCard card(context, nullptr);
    // The optional text is left empty.
    card.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning")), false);
    card.show();
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("reasoning-count"))->text(), QStringLiteral("0 chars"));
    // With nothing to show, the text box is hidden.
    EXPECT_FALSE(card.findChild<QScrollArea*>(QStringLiteral("reasoning-text"))->isVisible());
    // The header is a button that toggles the card; after one click the chevron points down, so
    // the card is closed.
    QTest::mouseClick(card.findChild<QPushButton*>(QStringLiteral("reasoning-header")), Qt::LeftButton);
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("reasoning-chevron"))->property(IconRegistry::symbolProperty),
              QStringLiteral("chevron.down"));
}

TEST(CodeOutputView, CutsLongOutputUntilShowMore)
{
    UiContext context;
    CodeOutputView view(context);
    // Six lines with a trailing newline.
    const QString text = QStringLiteral("a\nb\nc\nd\ne\nf\n");
    view.setContent(text, false);
    view.show();
    EXPECT_FALSE(view.isExpanded());
    // Collapsed output shows the first five lines, joined without a final newline.
    EXPECT_EQ(boxText(view, "code-output-text"), QStringLiteral("a\nb\nc\nd\ne"));
    auto* toggle = view.findChild<QPushButton*>(QStringLiteral("code-output-expand-switch"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show more"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Expanded output shows the content exactly as set, trailing newline included.
    EXPECT_EQ(boxText(view, "code-output-text"), text);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show less"));

    CodeOutputView streaming(context);
    // Output that is still streaming starts expanded and hides the switch.
    streaming.setContent(text, true);
    streaming.show();
    EXPECT_TRUE(streaming.isExpanded());
    EXPECT_FALSE(streaming.findChild<QPushButton*>(QStringLiteral("code-output-expand-switch"))->isVisible());
}

TEST(TodoListView, ShowsOneSymbolPerStatusAndStrikesCompletedItems)
{
    UiContext context;
    TodoListView view(context);
    // Each entry holds content, status and priority; the last one uses a capitalised status.
    view.setTodos({{QStringLiteral("plan"), QStringLiteral("pending"), QStringLiteral("high")},
                   {QStringLiteral("build"), QStringLiteral("in_progress"), QStringLiteral("high")},
                   {QStringLiteral("test"), QStringLiteral("completed"), QStringLiteral("low")},
                   {QStringLiteral("ship"), QStringLiteral("cancelled"), QStringLiteral("low")},
                   {QStringLiteral("odd"), QStringLiteral("Completed"), QStringLiteral("low")}});
    view.resize(400, 200);
    view.show();
    const auto icons = view.findChildren<QLabel*>(QStringLiteral("todo-status"));
    const auto contents = view.findChildren<QLabel*>(QStringLiteral("todo-content"));
    ASSERT_EQ(icons.size(), 5);
    // "Completed" gets the same symbol as "pending" and no strike-out, so status names match
    // case-sensitively.
    const QStringList symbols{QStringLiteral("circle"), QStringLiteral("circle.lefthalf.filled"),
                              QStringLiteral("checkmark.circle.fill"), QStringLiteral("xmark.circle"),
                              QStringLiteral("circle")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(icons[i]->property(IconRegistry::symbolProperty).toString(), symbols[i]) << i;
        // Only the item whose status is exactly "completed" is struck out.
        EXPECT_EQ(contents[i]->font().strikeOut(), i == 2) << i;
    }
    saveScreenshot(&view, QStringLiteral("chat-todo-list"));
}

TEST(TranscriptScrollWatch, SignaturesCountLengthsOfTheLastMessageOnly)
{
    // A running bash tool with 12 characters of output.
    OCMessagePart tool = typedPart(QStringLiteral("p2"), QStringLiteral("tool"));
    tool.tool = QStringLiteral("bash");
    tool.toolState = OCToolState{QStringLiteral("running")};
    tool.toolState->output = QStringLiteral("123456789012");
    // The text part has empty tool and status fields and 5 for the length of "héllo"; the tool
    // part has 0 for text and 12 for its output.
    EXPECT_EQ(TranscriptScrollWatch::partSignature(textPart(QStringLiteral("p1"), QStringLiteral("héllo"))),
              QStringLiteral("p1:text:::5:0:0:0:0"));
    EXPECT_EQ(TranscriptScrollWatch::partSignature(tool), QStringLiteral("p2:tool:bash:running:0:12:0:0:0"));

    SharedList<OCMessage> messages{message(QStringLiteral("m1"), QStringLiteral("user"), {textPart(QStringLiteral("a"), QStringLiteral("hi"))}),
                                   message(QStringLiteral("m2"), QStringLiteral("assistant"),
                                           {textPart(QStringLiteral("p1"), QStringLiteral("héllo")), tool})};
    // of() reads only the last message and joins its part signatures with "|".
    const auto before = TranscriptScrollWatch::of(messages);
    EXPECT_EQ(before.signature, QStringLiteral("p1:text:::5:0:0:0:0|p2:tool:bash:running:0:12:0:0:0"));
    auto edited = messages;
    // The first message is not the last, so growing it leaves the watch unchanged.
    edited.modify(0, [](OCMessage& m) { m.parts[0].text = QStringLiteral("a much longer text"); });
    EXPECT_EQ(TranscriptScrollWatch::of(edited), before);
    auto sameLength = messages;
    // "héllo" becomes "world", both 5 long; only lengths count, so the watch is unchanged.
    sameLength.modify(1, [](OCMessage& m) { m.parts[0].text = QStringLiteral("world"); });
    EXPECT_EQ(TranscriptScrollWatch::of(sameLength), before);
    // An empty transcript gives the default-constructed watch.
    EXPECT_EQ(TranscriptScrollWatch::of({}), TranscriptScrollWatch{});
}

// The text of a reasoning card and of an output box sits on the colour of what holds it, not on a
// band of the window's colour.
TEST(CappedTextBox, TheTextSitsOnTheColourOfItsCard)
{
    UiContext context;
    ReasoningCard card(context, nullptr);
    card.setPart(typedPart(QStringLiteral("r1"), QStringLiteral("reasoning"), QStringLiteral("short")), false);
    card.resize(500, card.heightForWidth(500));
    card.show();
    auto* box = card.findChild<QScrollArea*>(QStringLiteral("reasoning-text"));
    ASSERT_NE(box, nullptr);
    // grab renders the card as laid out, so the pixels show the box's real background.
    const QImage image = card.grab().toImage();
    // Right of the short text, inside the box; and the card's own fill beside the box.
    const QPoint inBox = box->geometry().topRight() + QPoint(-8, box->height() / 2);
    const QPoint besideBox = box->geometry().topRight() + QPoint(6, box->height() / 2);
    EXPECT_EQ(image.pixelColor(inBox), image.pixelColor(besideBox));
    saveScreenshot(&card, QStringLiteral("chat-reasoning-short"));
}

} // namespace chat_part_view_tests
