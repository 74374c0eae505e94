/*
 * Lays out a transcript in which only rows near the view exist as widgets. Each message has an
 * Entry with a height, estimated from its parts until a built MessageRow measures it, and m_tops
 * turns those heights into positions. setTranscript reconciles the entries and built rows with a
 * new message list. relayout then picks a scroll value, builds and measures rows near it and
 * places them by hand, because scrollContentsBy moves no pixels itself. Measuring can change
 * heights, so relayout repeats its positioning up to four times, and follow-up relayouts are
 * queued through postOnce, which merges repeated requests.
 */
#include "MessageList.h"

#include "ChatStyle.h"
#include "Support/TextPreview.h"
#include "Theme/UiContext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Side inset comes off the viewport width twice in rowWidth; verticalInset sits above the first
// row and below the last, and rowSpacing follows each row, as computeTops and contentHeight add
// them.
constexpr int sideInset = 24;
constexpr int verticalInset = 20;
constexpr int rowSpacing = 16;
// Rows this far above and below the visible area exist too, so a small scroll shows built rows.
constexpr int overscan = 400;

// Lines a plain text takes at a width, from the font's average character width.
int estimatedLines(const QString& text, double charactersPerLine)
{
    int lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype length = (end < 0 ? text.size() : end) - start;
        // Each newline-separated line counts at least one line, even when empty: with 40 per line,
        // "abc\n" followed by 90 characters gives 1 + ceil(90 / 40) = 1 + 3 = 4. An empty text
        // counts 1.
        lines += std::max(1, int(std::ceil(double(length) / charactersPerLine)));
        if (end < 0)
            break;
        // Start moves past the newline, so a trailing newline adds one more empty line.
        start = end + 1;
    }
    return lines;
}

} // namespace

MessageList::MessageList(MessageRowContext context, QWidget* parent)
    : QAbstractScrollArea(parent), m_context(std::move(context)), m_emptyState(new QWidget(viewport())),
      m_emptyTitle(new QLabel(QStringLiteral("QueltCode"), m_emptyState)), m_emptySubtitle(new QLabel(m_emptyState))
{
    setObjectName(QStringLiteral("message-list"));
    // Every row built from m_context shares this list's PartViewMemory.
    m_context.memory = &m_memory;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);

    // The empty state is a child of the viewport, sized to it by layoutEmptyState; stretches and
    // 100-point spacings around the two labels keep them centred vertically.
    m_emptyState->setObjectName(QStringLiteral("chat-empty-state"));
    auto* column = new QVBoxLayout(m_emptyState);
    column->setSpacing(12);
    column->addStretch(1);
    column->addSpacing(100);
    column->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    column->addWidget(m_emptySubtitle, 0, Qt::AlignHCenter);
    column->addSpacing(100);
    column->addStretch(1);
    m_emptySubtitle->setObjectName(QStringLiteral("chat-empty-subtitle"));

    // Both signals restyle, since the subtitle text follows the language and the colours follow
    // the theme.
    connect(m_context.ui, &UiContext::themeChanged, this, &MessageList::restyle);
    connect(m_context.ui, &UiContext::languageChanged, this, &MessageList::restyle);
    restyle();
    layoutEmptyState();
}

void MessageList::restyle()
{
    const AppTheme& theme = m_context.ui->theme();
    QFont title = ChatStyle::title3();
    // The title is title3 scaled by 26/20, so 20 pt becomes 26 pt.
    title.setPointSizeF(title.pointSizeF() * 26.0 / 20.0);
    title.setWeight(QFont::DemiBold);
    m_emptyTitle->setFont(title);
    m_emptySubtitle->setFont(ChatStyle::title3());
    m_emptyTitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme.textSecondary.qColor().name(QColor::HexArgb)));
    m_emptySubtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme.textTertiary.qColor().name(QColor::HexArgb)));
    m_emptySubtitle->setText(ChatStyle::emptyStateSubtitle(m_context.ui->language()));
}

void MessageList::setToolCardFactory(ToolCardFactory factory)
{
    // Every built row is dropped so that relayout's materialise rebuilds the visible ones with the
    // new factory; the entries keep their heights.
    m_context.toolCards = std::move(factory);
    for (MessageRow* row : std::as_const(m_rows)) {
        // Hidden now, deleted once control returns to the event loop.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    relayout(captureAnchor(), false);
}

bool MessageList::rowStreams(int index) const
{
    // Only the last entry streams, and only while the transcript streams, so appending a message
    // flips the old last row's flag off, which setTranscript notices.
    return m_isStreaming && index == int(m_entries.size()) - 1;
}

void MessageList::setTranscript(const SharedList<OCMessage>& messages, bool isStreaming, const QString& workspacePath)
{
    // The anchor is taken before the entries change, because it is an id and an offset read from
    // the current m_tops.
    const Anchor anchor = captureAnchor();
    // Holding the bottom lasts only until the next transcript; staying there needs scrollToBottom
    // again afterwards.
    m_pinnedToBottom = false;
    const bool workspaceChanged = workspacePath != m_workspacePath;
    m_isStreaming = isStreaming;
    m_workspacePath = workspacePath;

    // The common case (a delta to one message) keeps every id in its place: no re-indexing.
    bool samePlaces = messages.size() == qsizetype(m_entries.size());
    // Places match when each position holds the same message pointer or a message with the same
    // id; a different size rules this out at once.
    for (qsizetype i = 0; samePlaces && i < messages.size(); ++i)
        samePlaces = messages.element(i) == m_entries[std::size_t(i)].message
                     || messages.at(i).id() == m_entries[std::size_t(i)].message->id();

    if (samePlaces) {
        // Only the changed messages are touched: a delta to one message costs one entry.
        for (qsizetype i = 0; i < messages.size(); ++i) {
            Entry& entry = m_entries[std::size_t(i)];
            if (entry.message != messages.element(i)) {
                // A row on screen measures itself in the next layout; until then the old height holds.
                entry.message = messages.element(i);
                entry.measured = false;
            }
        }
    } else {
        // Entries are rebuilt in the new order; each old entry is found through the old
        // m_indexById, which is why the index is rebuilt only afterwards.
        std::vector<Entry> next;
        next.reserve(std::size_t(messages.size()));
        const int width = rowWidth();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const auto& element = messages.element(i);
            const Entry* old = nullptr;
            if (auto it = m_indexById.constFind(element->id()); it != m_indexById.constEnd())
                old = &m_entries[std::size_t(*it)];
            // The same pointer copies the whole entry, measured flag included. A changed message
            // under a known id keeps its old height as a guess, a new id gets an estimate at the
            // current width, and both start unmeasured.
            if (old && old->message == element)
                next.push_back(*old);
            else
                next.push_back(Entry{element, old ? old->height : estimateHeight(*element, width), false});
        }
        m_entries = std::move(next);
        m_indexById.clear();
        m_indexById.reserve(qsizetype(m_entries.size()));
        // With duplicate ids the later index wins, since QHash::insert replaces.
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_indexById.insert(m_entries[i].message->id(), int(i));
    }

    // Rows whose message left go; the others catch up with their message and flags.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        auto index = m_indexById.constFind(it.key());
        if (index == m_indexById.constEnd()) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
            continue;
        }
        const Entry& entry = m_entries[std::size_t(*index)];
        const bool streams = rowStreams(*index);
        MessageRow* row = it.value();
        // A row is refreshed when its message pointer, its streaming flag or the workspace
        // changed, and its entry is then remeasured in the coming relayout.
        if (row->message() != entry.message || row->isStreaming() != streams || workspaceChanged) {
            row->setMessage(entry.message, streams, m_workspacePath);
            m_entries[std::size_t(*index)].measured = false;
        }
        ++it;
    }
    relayout(anchor, false);
}

MessageList::Anchor MessageList::captureAnchor() const
{
    const int value = verticalScrollBar()->value();
    // With no entries, m_tops not yet sized to the entries, or no scroll, the anchor has an empty
    // id, which relayout maps to value 0. Otherwise it holds the row at the scroll value and the
    // distance into it: value 500 over a row topped at 436 gives offset 64.
    if (m_entries.empty() || m_tops.size() != m_entries.size() || value <= 0)
        return {};
    const int index = indexAt(value);
    if (index < 0)
        return {};
    return {m_entries[std::size_t(index)].message->id(), value - m_tops[std::size_t(index)], false};
}

void MessageList::computeTops()
{
    m_tops.resize(m_entries.size());
    // Heights 100 and 50 give tops 20 and 136 (20 + 100 + 16), and contentHeight 206 (136 + 50 +
    // 20).
    int y = verticalInset;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_tops[i] = y;
        y += m_entries[i].height + rowSpacing;
    }
}

int MessageList::contentHeight() const
{
    // No entries means no insets either: height 0.
    if (m_entries.empty())
        return 0;
    return m_tops.back() + m_entries.back().height + verticalInset;
}

// The first row whose bottom edge lies below y.
int MessageList::indexAt(int y) const
{
    if (m_entries.empty())
        return -1;
    // upper_bound finds the first top above y, so the row before it is the last one starting at or
    // above y. A y above the first top (below 20) gives -1 and is clamped to row 0; a y past the
    // end gives the last row.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    int index = int(it - m_tops.begin()) - 1;
    index = std::clamp(index, 0, int(m_entries.size()) - 1);
    // While m_tops matches the heights this never holds; it moves on a row only when heights
    // changed after computeTops.
    if (m_tops[std::size_t(index)] + m_entries[std::size_t(index)].height + rowSpacing <= y
        && index + 1 < int(m_entries.size()))
        ++index;
    return index;
}

// At least 1, so a collapsed viewport still yields a usable width.
int MessageList::rowWidth() const { return std::max(1, viewport()->width() - 2 * sideInset); }

int MessageList::estimateHeight(const OCMessage& message, int width) const
{
    // Built once per thread, on first use, from the fonts in effect then.
    static thread_local QFontMetrics textMetrics(ChatStyle::title3());
    static thread_local QFontMetrics calloutMetrics(ChatStyle::callout());
    // Characters per line at the row width less 32, the row's two 16-point side margins: width 600
    // and an average character width of 8 give 71. The floors of 1 keep the divisions finite.
    const double textPerLine = std::max(1.0, double(width - 32) / std::max(1, textMetrics.averageCharWidth()));
    const double calloutPerLine = std::max(1.0, double(width - 56) / std::max(1, calloutMetrics.averageCharWidth()));
    // 24 is the row's top and bottom margins, the height an empty row reports; each part after the
    // first adds the column's 8-point spacing.
    int height = 24;
    int drawn = 0;
    // A text of 150 characters at 71 per line with line spacing 20 takes 3 lines, 60, for 24 + 60
    // = 84; a tool part after it adds 8 + 40.
    for (const OCMessagePart& part : message.parts) {
        int partHeight = -1;
        if (part.type == QLatin1StringView("text")) {
            partHeight = estimatedLines(part.text.value_or(QString()), textPerLine) * textMetrics.lineSpacing();
        } else if (part.type == QLatin1StringView("reasoning")) {
            const QString text = part.text.value_or(QString());
            // A reasoning part counts 36 alone; with text it adds 25, its preview lines capped at
            // 160, and 30 more when the preview was truncated.
            partHeight = 36;
            if (!text.isEmpty()) {
                const TextPreview preview = TextPreview::make(text, 5, 500);
                const int box = estimatedLines(preview.text, calloutPerLine) * calloutMetrics.lineSpacing();
                partHeight += 25 + std::min(box, 160) + (preview.truncated ? 30 : 0);
            }
        } else if (part.type == QLatin1StringView("tool")) {
            partHeight = 40;
        }
        // Other part types add neither height nor spacing, as MessageRow builds no view for them.
        if (partHeight < 0)
            continue;
        height += partHeight + (drawn > 0 ? 8 : 0);
        ++drawn;
    }
    return height;
}

MessageRow* MessageList::materialise(int index)
{
    // An existing row for the id is returned as it is. A new one is a child of the viewport, shown
    // at once, and queues a relayout whenever its height changes; callers measure it.
    const Entry& entry = m_entries[std::size_t(index)];
    const QString& id = entry.message->id();
    if (auto it = m_rows.constFind(id); it != m_rows.constEnd())
        return *it;
    auto* row = new MessageRow(m_context, viewport());
    row->setMessage(entry.message, rowStreams(index), m_workspacePath);
    connect(row, &MessageRow::heightChanged, this, &MessageList::scheduleRelayout);
    m_rows.insert(id, row);
    row->show();
    return row;
}

void MessageList::relayout(const Anchor& anchor, bool toBottom, bool buildMargin)
{
    // A call made while a relayout runs returns at once; the running one settles the state.
    if (m_inLayout)
        return;
    m_inLayout = true;
    QScrollBar* bar = verticalScrollBar();
    const int width = rowWidth();
    const int viewHeight = viewport()->height();
    // A new width invalidates every height: all entries go back to unmeasured estimates for that
    // width.
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        for (Entry& entry : m_entries) {
            entry.measured = false;
            entry.height = estimateHeight(*entry.message, width);
        }
    }
    // A bottom pinned by scrollToBottom holds through every relayout until the user scrolls or a
    // new transcript arrives.
    toBottom = toBottom || m_pinnedToBottom;
    // Rows are kept within `overscan` of the visible area, but only the visible ones are built at
    // once: the margin's rows follow in a later turn of the event loop, so a jump paints first.
    const int margin = buildMargin ? overscan : 0;
    if (toBottom) {
        // Measure the last rows first, upwards, until they fill the view and its margin: placed by
        // estimates first, rows would be built that their true heights then push out of range.
        int covered = verticalInset;
        // With a view of 800 and margin 0, rows are measured from the last one up until 20 plus
        // their heights and spacings reach 800.
        for (int i = int(m_entries.size()) - 1; i >= 0 && covered < viewHeight + margin; --i) {
            Entry& entry = m_entries[std::size_t(i)];
            if (!entry.measured) {
                entry.height = materialise(i)->heightForWidth(width);
                entry.measured = true;
            }
            covered += entry.height + rowSpacing;
        }
    }

    int value = 0;
    int first = 0;
    // With no entries these stay as set, an empty range, so every row is dropped below.
    int last = -1;
    bool marginMissing = false;
    // Measuring rows can move the anchor; a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        computeTops();
        const int maximum = std::max(0, contentHeight() - viewHeight);
        if (toBottom) {
            value = maximum;
        } else if (!anchor.top) {
            auto it = m_indexById.constFind(anchor.id);
            value = it == m_indexById.constEnd() ? bar->value() : m_tops[std::size_t(*it)] + anchor.offset;
        } else {
            value = anchor.id.isEmpty() ? 0 : bar->value();
        }
        value = std::clamp(value, 0, maximum);
        bar->setRange(0, maximum);
        bar->setPageStep(viewHeight);
        // setValue reaches scrollContentsBy, which returns early while m_inLayout is set, so the
        // pin survives.
        bar->setValue(value);
        if (m_entries.empty())
            break;
        // first and last bound the rows kept (within overscan); firstBuilt and lastBuilt bound
        // those built now (within margin, which is 0 unless buildMargin).
        first = indexAt(std::max(0, value - overscan));
        last = indexAt(value + viewHeight + overscan);
        const int firstBuilt = indexAt(std::max(0, value - margin));
        const int lastBuilt = indexAt(value + viewHeight + margin);
        marginMissing = false;
        bool changed = false;
        for (int i = first; i <= last; ++i) {
            Entry& entry = m_entries[std::size_t(i)];
            MessageRow* row = m_rows.value(entry.message->id(), nullptr);
            // A missing row in the kept range but outside the built range is left for a queued
            // pass with buildMargin; an existing row is measured wherever it lies.
            if (!row && (i < firstBuilt || i > lastBuilt)) {
                marginMissing = true;
                continue;
            }
            if (!row)
                row = materialise(i);
            if (!entry.measured) {
                const int height = row->heightForWidth(width);
                entry.measured = true;
                // A height that differs from its estimate moves every top below it, so the pass
                // repeats; after four passes the last positions stand.
                if (height != entry.height) {
                    entry.height = height;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }

    // Place the rows in range; the others go, unless they hold a selection.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const int index = m_indexById.value(it.key(), -1);
        MessageRow* row = it.value();
        // A row without an index is left untouched.
        if (index < 0) {
            ++it;
            continue;
        }
        const bool inRange = index >= first && index <= last;
        // A row out of range is deleted unless it holds a selection; a kept one is still placed at
        // its own position, off screen, so the selection is there on scrolling back.
        if (!inRange && !row->hasSelection()) {
            row->hide();
            row->deleteLater();
            it = m_rows.erase(it);
            continue;
        }
        const Entry& entry = m_entries[std::size_t(index)];
        // Rows move by geometry, y being their top minus the scroll value.
        row->setGeometry(sideInset, m_tops[std::size_t(index)] - value, width, entry.height);
        ++it;
    }
    layoutEmptyState();
    m_inLayout = false;
    if (marginMissing)
        scheduleMargin();
}

void MessageList::postOnce(bool& scheduled, std::function<void()> work)
{
    if (scheduled)
        return;
    scheduled = true;
    // The flag is cleared before work runs, so work may schedule itself again. It is captured by
    // reference, so it has to outlive the queued call; with this as context the call is dropped if
    // the list is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, &scheduled, work = std::move(work)] {
            scheduled = false;
            work();
        },
        Qt::QueuedConnection);
}

void MessageList::scheduleRelayout()
{
    postOnce(m_relayoutScheduled, [this] {
        // Any built row may have resized, so all of them are remeasured; unbuilt entries keep
        // their heights.
        for (const auto& [id, row] : m_rows.asKeyValueRange()) {
            const int index = m_indexById.value(id, -1);
            if (index >= 0)
                m_entries[std::size_t(index)].measured = false;
        }
        relayout(captureAnchor(), false);
    });
}

void MessageList::scheduleMargin()
{
    // buildMargin now builds the rows the previous relayout left out.
    postOnce(m_marginScheduled, [this] { relayout(captureAnchor(), false, true); });
}

void MessageList::layoutEmptyState()
{
    m_emptyState->setGeometry(viewport()->rect());
    // Shown only with no messages and no stream running, so a stream starting in an empty chat
    // hides it.
    m_emptyState->setVisible(m_entries.empty() && !m_isStreaming);
}

void MessageList::scrollToBottom()
{
    // With no entries the bottom is not pinned at all.
    if (m_entries.empty())
        return;
    m_pinnedToBottom = true;
    relayout({}, true);
}

void MessageList::scrollToTop()
{
    m_pinnedToBottom = false;
    // The default anchor has an empty id, which relayout turns into value 0.
    relayout({}, false);
}

void MessageList::scrollToMessage(const QString& messageId)
{
    m_pinnedToBottom = false;
    // Offset 0 puts the row's top at the top of the view; an unknown id keeps the current scroll
    // value.
    relayout({messageId, 0, false}, false);
}

// True when the content fits, since the maximum is then 0.
bool MessageList::isAtBottom() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

MessageRow* MessageList::rowFor(const QString& messageId) const { return m_rows.value(messageId, nullptr); }

void MessageList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width re-estimates every entry inside relayout.
    relayout(captureAnchor(), false);
}

void MessageList::scrollContentsBy(int, int)
{
    // Calls coming from relayout's own setValue are ignored; any other scroll unpins the bottom
    // and repositions rows for the new value.
    if (m_inLayout)
        return;
    // The user moved: stop holding the bottom.
    m_pinnedToBottom = false;
    relayout(captureAnchor(), false);
}

bool MessageList::viewportEvent(QEvent* event)
{
    // Layout requests are queued, and postOnce merges them into one relayout.
    if (event->type() == QEvent::LayoutRequest)
        scheduleRelayout();
    return QAbstractScrollArea::viewportEvent(event);
}
