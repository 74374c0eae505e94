#pragma once

#include "InlineMarkdown.h"

#include <QTextBrowser>

#include <functional>
#include <vector>

class UiContext;
struct AppTheme;

// A text part: the text as inline Markdown, whitespace kept, selectable. The document is built from
// styled runs, never from markup, so model text cannot inject any. Only http, https and mailto links
// are links at all; a click hands them to `openUrl`. Its height follows its width; it never scrolls
// itself (wheel events go on to the transcript).
class MarkdownTextPart : public QTextBrowser {
    Q_OBJECT
public:
    using OpenUrl = std::function<void(const QUrl&)>;

    MarkdownTextPart(UiContext& context, OpenUrl openUrl, QWidget* parent = nullptr);

    // Parses only a text it has not shown yet; a selection is kept where it still fits.
    void setText(const QString& text);
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // `fromScratch` rebuilds the whole document (at first, and for a new theme); otherwise the text
    // shown already stays up to the first run that changed (or up to what it showed of a run that
    // only grew) and only the rest is written, and only the blocks the text changed are parsed
    // again, so a streamed answer costs its new text, not its whole length, at each delta.
    void render(bool fromScratch = false);
    static QTextCharFormat format(const InlineRun& run, const AppTheme& theme);

    UiContext& m_context;
    OpenUrl m_openUrl;
    QString m_text;
    InlineMarkdownStream m_markdown;
    std::vector<InlineRun> m_runs; // as the document shows them
    std::vector<int> m_runEnds;    // the document position after each of them
};
