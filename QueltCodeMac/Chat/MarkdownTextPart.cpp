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

    const std::vector<InlineRun>& runs = m_markdown.update(m_text);
    QTextDocument* doc = document();
    std::size_t kept = 0;
    // Characters of the first changed run already shown (a streamed run that only grew).
    qsizetype grown = 0;
    if (fromScratch) {
        doc->clear();
        doc->setDefaultFont(ChatStyle::title3());
        m_runs.clear();
        m_runEnds.clear();
    } else {
        kept = std::min(m_markdown.keptRuns(), m_runs.size());
        while (kept < runs.size() && kept < m_runs.size() && runs[kept] == m_runs[kept])
            ++kept;
        if (kept < runs.size() && kept < m_runs.size()) {
            const InlineRun& before = m_runs[kept];
            const InlineRun& now = runs[kept];
            // A "\r" shown alone is a paragraph break that "\r\n" would have made one with the "\n".
            if (now.looksLike(before) && now.text.startsWith(before.text) && !before.text.endsWith(u'\r'))
                grown = before.text.size();
        }
    }
    // Where the kept text ends in the document (a "\r\n" there is one paragraph break, not two).
    const int keptLength = grown > 0 ? m_runEnds[kept] : kept > 0 ? m_runEnds[kept - 1] : 0;
    m_runEnds.resize(kept);

    QTextCursor cursor(doc);
    // One edit: the document lays the paragraph out once, not once per formatted run (a streamed
    // answer of many runs would otherwise cost the square of its length at every delta).
    cursor.beginEditBlock();
    cursor.setPosition(keptLength);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    for (std::size_t i = kept; i < runs.size(); ++i) {
        const InlineRun& run = runs[i];
        cursor.insertText(i == kept && grown > 0 ? run.text.sliced(grown) : run.text, format(run, theme));
        m_runEnds.push_back(cursor.position());
    }
    cursor.endEditBlock();
    // Keep each paragraph's shaped glyphs from layout to paint: without it every repaint of a
    // streaming answer shapes its visible lines a second time.
    for (QTextBlock block = doc->findBlock(keptLength); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    m_runs = runs;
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

QTextCharFormat MarkdownTextPart::format(const InlineRun& run, const AppTheme& theme)
{
    QTextCharFormat format;
    format.setFont(ChatStyle::title3());
    format.setForeground(theme.text.qColor());
    if (run.emphasis > 0)
        format.setFontItalic(true);
    if (run.strong > 0)
        format.setFontWeight(QFont::Bold);
    if (run.strikethrough)
        format.setFontStrikeOut(true);
    if (run.code) {
        static const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
    return format;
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
