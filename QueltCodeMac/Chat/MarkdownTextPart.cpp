#include "MarkdownTextPart.h"

#include "ChatStyle.h"
#include "InlineMarkdown.h"
#include "Theme/UiContext.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

MarkdownTextPart::MarkdownTextPart(UiContext& context, OpenUrl openUrl, QWidget* parent)
    : QTextBrowser(parent), m_context(context), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("markdown-text-part"));
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only links the runs made openable are anchors; checked again at the door.
        if (m_openUrl && InlineMarkdown::isOpenableLink(url.toString()))
            m_openUrl(url);
    });
    connect(&context, &UiContext::themeChanged, this, [this] { render(); });
    render();
}

void MarkdownTextPart::setText(const QString& text)
{
    if (m_rendered && text == m_text)
        return;
    m_text = text;
    render();
}

void MarkdownTextPart::render()
{
    m_rendered = true;
    const AppTheme& theme = m_context.theme();
    const QTextCursor old = textCursor();
    const int anchor = old.anchor();
    const int position = old.position();
    const bool hadSelection = old.hasSelection();

    QTextDocument* doc = document();
    doc->clear();
    doc->setDefaultFont(ChatStyle::title3());
    QTextCursor cursor(doc);
    QTextCharFormat base;
    base.setFont(ChatStyle::title3());
    base.setForeground(theme.text.qColor());
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const InlineRun& run : InlineMarkdown::parse(m_text)) {
        QTextCharFormat format = base;
        if (run.emphasis > 0)
            format.setFontItalic(true);
        if (run.strong > 0)
            format.setFontWeight(QFont::Bold);
        if (run.strikethrough)
            format.setFontStrikeOut(true);
        if (run.code) {
            format.setFontFamilies(mono.families());
            format.setFontFixedPitch(true);
            format.setBackground(theme.backgroundElement.qColor());
        }
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            format.setForeground(theme.accent.qColor());
            format.setFontUnderline(true);
        }
        cursor.insertText(run.text, format);
    }
    if (hadSelection) {
        const int end = doc->characterCount() - 1;
        if (anchor <= end && position <= end) {
            QTextCursor restored(doc);
            restored.setPosition(anchor);
            restored.setPosition(position, QTextCursor::KeepAnchor);
            setTextCursor(restored);
        }
    }
    updateGeometry();
}

int MarkdownTextPart::heightForWidth(int width) const
{
    QTextDocument* doc = document();
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    return int(std::ceil(doc->size().height()));
}

QSize MarkdownTextPart::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

QSize MarkdownTextPart::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 400)}; }

void MarkdownTextPart::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    const int height = heightForWidth(viewport()->width());
    if (this->height() != height)
        updateGeometry();
}

void MarkdownTextPart::wheelEvent(QWheelEvent* event) { event->ignore(); }
