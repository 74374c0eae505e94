#pragma once

#include "MessageRow.h"
#include "PartViewMemory.h"

#include "Models/OCMessage.h"
#include "State/SharedList.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>
#include <vector>

class QLabel;

// The transcript's scrolling column: one row per message, 16 points apart, inset 24 at the sides and
// 20 at the top and bottom. Only rows near the visible area exist as widgets; the others are known
// by their measured (or, until first shown, estimated) heights, so a chat of thousands of messages
// opens and streams as fast as a short one. Rows are kept by message id and updated in place; a row
// holding a text selection is kept while scrolled away, and open cards are remembered by part id.
//
// A change keeps what the user sees where it is (the first visible row stays put) unless the
// holder asks for the bottom (scrollToBottom), which then stays exact as the rows measure themselves.
class MessageList : public QAbstractScrollArea {
    Q_OBJECT
public:
    MessageList(MessageRowContext context, QWidget* parent = nullptr);

    // Reconciles the rows with the transcript; `isStreaming` marks the last row only.
    void setTranscript(const SharedList<OCMessage>& messages, bool isStreaming, const QString& workspacePath);
    void setToolCardFactory(ToolCardFactory factory);

    // Bottom edge of the last row at the bottom of the visible area.
    void scrollToBottom();
    void scrollToTop();
    // Brings a message's row into view (its top at the top of the visible area).
    void scrollToMessage(const QString& messageId);
    bool isAtBottom() const;

    // The row of a message while it exists as a widget, else null.
    MessageRow* rowFor(const QString& messageId) const;
    int rowWidgetCount() const { return int(m_rows.size()); }
    int contentHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Entry {
        std::shared_ptr<const OCMessage> message;
        int height = 0;
        bool measured = false;
    };
    struct Anchor {
        QString id;
        int offset = 0;
        bool top = true;
    };

    Anchor captureAnchor() const;
    // `buildMargin` also builds the rows kept around the visible area; otherwise only the visible
    // ones are built now and the others in a later turn of the event loop.
    void relayout(const Anchor& anchor, bool toBottom, bool buildMargin = false);
    // Runs `work` in a later turn of the event loop, once however often it is asked for meanwhile.
    void postOnce(bool& scheduled, std::function<void()> work);
    void scheduleRelayout();
    void scheduleMargin();
    void computeTops();
    int indexAt(int y) const;
    int rowWidth() const;
    int estimateHeight(const OCMessage& message, int width) const;
    bool rowStreams(int index) const;
    MessageRow* materialise(int index);
    void layoutEmptyState();
    void restyle();

    MessageRowContext m_context;
    PartViewMemory m_memory;
    std::vector<Entry> m_entries;
    std::vector<int> m_tops;
    QHash<QString, int> m_indexById;
    QHash<QString, MessageRow*> m_rows;
    bool m_isStreaming = false;
    QString m_workspacePath;
    int m_measuredWidth = -1;
    bool m_inLayout = false;
    bool m_relayoutScheduled = false;
    bool m_marginScheduled = false;
    bool m_pinnedToBottom = false;
    QWidget* m_emptyState;
    QLabel* m_emptyTitle;
    QLabel* m_emptySubtitle;
};
