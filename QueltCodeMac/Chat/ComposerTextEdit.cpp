/*
 * A plain-text field whose height tracks its content between a minimum and maximum number of
 * lines, recomputed on text, layout-size and font changes. User edits emit edited, while syncText
 * sets text from outside without emitting it. Return submits, Shift+Return inserts a newline and
 * Ctrl+Return emits sendShortcut. Pasted or dropped data goes first to the takeData callback and
 * only otherwise is inserted as text.
 */
#include "ComposerTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

#include <algorithm>

ComposerTextEdit::ComposerTextEdit(int minimumLines, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minimumLines(minimumLines)
    , m_maximumLines(maximumLines)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // The m_syncing flag keeps text set by syncText from echoing back as a user edit.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_syncing)
            Q_EMIT edited(toPlainText());
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

void ComposerTextEdit::syncText(const QString& text)
{
    // Equal text returns early, so an echo of what the user just typed doesn't reset the cursor to
    // the end.
    if (toPlainText() == text)
        return;
    m_syncing = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_syncing = false;
}

void ComposerTextEdit::setPlaceholder(const QString& text)
{
    if (placeholderText() == text)
        return;
    setPlaceholderText(text);
    viewport()->update();
}

void ComposerTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn) {
        Qt::KeyboardModifiers modifiers = event->modifiers();
        // Clearing the keypad flag makes keypad Enter behave like Return.
        modifiers.setFlag(Qt::KeypadModifier, false);
        if (modifiers == Qt::NoModifier) {
            event->accept();
            Q_EMIT submitted();
            return;
        }
        if (modifiers == Qt::ShiftModifier) {
            event->accept();
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        if (modifiers == Qt::ControlModifier) {
            event->accept();
            Q_EMIT sendShortcut();
            return;
        }
    }
    // Any other modifier combination on Return, and every other key, gets the default handling.
    QPlainTextEdit::keyPressEvent(event);
}

bool ComposerTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // Any offer with a format is accepted, so file and image drops reach insertFromMimeData and
    // takeData instead of being refused.
    return QPlainTextEdit::canInsertFromMimeData(source) || source->hasUrls() || source->hasImage()
           || !source->formats().isEmpty();
}

void ComposerTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && takeData && takeData(*source))
        return;
    // When takeData declines, only the text is inserted; rich formats are ignored.
    if (source && source->hasText())
        insertPlainText(source->text());
}

void ComposerTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}

int ComposerTextEdit::visibleLines() const
{
    // The plain-text layout measures the document in lines (wrapped lines included).
    const int lines = int(document()->documentLayout()->documentSize().height() + 0.5);
    // Example with 3 and 14: an empty document (one line) shows 3 lines, and 20 wrapped lines show
    // 14 with the scroll bar.
    return std::clamp(lines, m_minimumLines, m_maximumLines);
}

void ComposerTextEdit::setMinimumFieldHeight(int pixels)
{
    m_minimumHeight = pixels;
    fitHeight();
}

int ComposerTextEdit::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    // Example with a 16-pixel line spacing and zero margins: 3 lines give 50, which a 60-pixel
    // minimum raises to 60.
    return std::max(m_minimumHeight, lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2);
}

void ComposerTextEdit::fitHeight()
{
    const int height = heightForLines(visibleLines());
    // Both text and layout-size changes call this; resetting only on a difference avoids needless
    // relayouts.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

QSize ComposerTextEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightForLines(visibleLines())};
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    // The width of 60 is an arbitrary floor, and the height is always the minimum line count,
    // whatever the text.
    return {60, heightForLines(m_minimumLines)};
}
