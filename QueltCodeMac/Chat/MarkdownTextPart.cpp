#include "MarkdownTextPart.h"

#include "ChatStyle.h"
#include "InlineMarkdown.h"
#include "Theme/UiContext.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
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
    // Transparent through a palette, not a style sheet: a transcript makes many of these, and a
    // style sheet of its own makes each one costly to create and polish.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only links the runs made openable are anchors; checked again at the door.
        if (m_openUrl && InlineMarkdown::isOpenableLink(url.toString()))
            m_openUrl(url);
    });
    connect(&context, &UiContext::themeChanged, this, [this] { render(true); });
    render(true);
}

void MarkdownTextPart::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    render();
}

void MarkdownTextPart::render(bool fromScratch)
{
    const AppTheme& theme = m_context.theme();
    const QTextCursor old = textCursor();
    const int anchor = old.anchor();
    const int position = old.position();
    const bool hadSelection = old.hasSelection();

    std::vector<InlineRun> runs = InlineMarkdown::parse(m_text);
    QTextDocument* doc = document();
    std::size_t kept = 0;
    if (fromScratch) {
        doc->clear();
        doc->setDefaultFont(ChatStyle::title3());
        m_runs.clear();
        m_runEnds.clear();
    } else {
        while (kept < runs.size() && kept < m_runs.size() && runs[kept] == m_runs[kept])
            ++kept;
    }
    // Where the kept runs end in the document (a "\r\n" there is one paragraph break, not two).
    const int keptLength = kept > 0 ? m_runEnds[kept - 1] : 0;
    m_runEnds.resize(kept);

    QTextCursor cursor(doc);
    // One edit: the document lays the paragraph out once, not once per formatted run (a streamed
    // answer of many runs would otherwise cost the square of its length at every delta).
    cursor.beginEditBlock();
    cursor.setPosition(keptLength);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QTextCharFormat base;
    base.setFont(ChatStyle::title3());
    base.setForeground(theme.text.qColor());
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (std::size_t i = kept; i < runs.size(); ++i) {
        const InlineRun& run = runs[i];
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
        m_runEnds.push_back(cursor.position());
    }
    cursor.endEditBlock();
    // Keep each paragraph's shaped glyphs from layout to paint: without it every repaint of a
    // streaming answer shapes its visible lines a second time.
    for (QTextBlock block = doc->findBlock(keptLength); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    m_runs = std::move(runs);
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
