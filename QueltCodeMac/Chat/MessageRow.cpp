/*
 * Shows one message as a vertical column of part widgets: a MarkdownTextPart for text, a
 * ReasoningCard for reasoning, a factory-made card for tools, and nothing for other part types.
 * setMessage reconciles the column with the message's parts, reusing a widget whose id and kind
 * match and deleting the rest. heightForWidth reports the column's height so the list can measure
 * the row, and a layout request emits heightChanged. Only user messages paint a rounded bubble
 * behind the column.
 */
#include "MessageRow.h"

#include "CappedTextBox.h"
#include "PartViewMemory.h"
#include "ReasoningCard.h"
#include "RoundedPanel.h"
#include "Theme/UiContext.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr int cornerRadius = 12;

} // namespace

MessageRow::MessageRow(const MessageRowContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("message-row"));
    // Without a factory the plain one is used, so makeView always has a make to call.
    if (!m_context.toolCards.make)
        m_context.toolCards = ToolCardFactory::plain(*m_context.ui);
    // These match the list's estimates: 16 at the sides, 12 above and below, 8 between parts.
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(8);
    m_column->setSizeConstraint(QLayout::SetNoConstraint);
    // The bubble colour is read in paintEvent, so a repaint is enough.
    connect(m_context.ui, &UiContext::themeChanged, this, qOverload<>(&QWidget::update));
}

void MessageRow::setMessage(std::shared_ptr<const OCMessage> message, bool isStreaming, const QString& workspacePath)
{
    const bool sameArgs = isStreaming == m_isStreaming && workspacePath == m_workspacePath;
    if (message == m_message && sameArgs)
        return;
    // The bubble needs a repaint only when the role may have changed, including to or from no
    // message.
    const bool roleChanged = !m_message || !message || m_message->role() != message->role();
    m_message = std::move(message);
    m_isStreaming = isStreaming;
    m_workspacePath = workspacePath;
    setProperty("messageId", m_message ? m_message->id() : QString());

    // isStreaming becomes the active flag of every part in the message.
    const ToolCardArgs args{isStreaming, workspacePath, m_context.memory};
    std::vector<PartView> next;
    if (m_message) {
        for (const OCMessagePart& part : m_message->parts) {
            std::optional<Kind> kind;
            if (part.type == QLatin1StringView("text"))
                kind = Kind::text;
            else if (part.type == QLatin1StringView("tool"))
                kind = Kind::tool;
            else if (part.type == QLatin1StringView("reasoning"))
                kind = Kind::reasoning;
            if (!kind)
                continue;
            // A reusable view matches id and kind and still owns its widget; taking it nulls the
            // old entry, so a repeated part id gets its own widget and the taken one escapes
            // deletion below.
            auto existing = std::find_if(m_parts.begin(), m_parts.end(), [&](const PartView& view) {
                return view.widget && view.id == part.id && view.kind == *kind;
            });
            PartView view;
            if (existing != m_parts.end()) {
                view = *existing;
                existing->widget = nullptr; // taken
                updateView(view, part, args);
            } else {
                view = PartView{part.id, *kind, makeView(*kind, part, args)};
            }
            next.push_back(view);
        }
    }
    for (const PartView& old : m_parts)
        if (old.widget) {
            m_column->removeWidget(old.widget);
            delete old.widget;
        }
    // Put the views in part order; a widget already in place is left alone.
    for (int i = 0; i < int(next.size()); ++i) {
        QWidget* widget = next[std::size_t(i)].widget;
        if (m_column->indexOf(widget) != i) {
            m_column->removeWidget(widget);
            m_column->insertWidget(i, widget);
        }
    }
    m_parts = std::move(next);
    if (roleChanged)
        update();
    updateGeometry();
}

QWidget* MessageRow::makeView(Kind kind, const OCMessagePart& part, const ToolCardArgs& args)
{
    QWidget* widget = nullptr;
    switch (kind) {
    case Kind::text: {
        auto* text = new MarkdownTextPart(*m_context.ui, m_context.openUrl, this);
        text->setText(part.text.value_or(QString()));
        widget = text;
        break;
    }
    case Kind::reasoning: {
        auto* card = new ReasoningCard(*m_context.ui, m_context.memory, this);
        card->setPart(part, args.isActive);
        widget = card;
        break;
    }
    case Kind::tool:
        widget = m_context.toolCards.make(part, args, this);
        // A null from the factory becomes an empty widget, so every part keeps a widget for
        // hasSelection to inspect.
        if (!widget)
            widget = new QWidget(this);
        break;
    }
    widget->setProperty("partId", part.id);
    return widget;
}

void MessageRow::updateView(const PartView& view, const OCMessagePart& part, const ToolCardArgs& args)
{
    switch (view.kind) {
    case Kind::text:
        // The cast holds because a view is reused only under the same kind.
        static_cast<MarkdownTextPart*>(view.widget)->setText(part.text.value_or(QString()));
        break;
    case Kind::reasoning:
        static_cast<ReasoningCard*>(view.widget)->setPart(part, args.isActive);
        break;
    case Kind::tool:
        // Without an update callback a tool card stays as it was made.
        if (m_context.toolCards.update)
            m_context.toolCards.update(view.widget, part, args);
        break;
    }
}

QWidget* MessageRow::partView(const QString& partId) const
{
    for (const PartView& view : m_parts)
        if (view.id == partId)
            return view.widget;
    return nullptr;
}

bool MessageRow::hasSelection() const
{
    for (const PartView& view : m_parts) {
        // Text parts are checked through their cursor, every view through the QLabels inside it;
        // the list keeps a row alive while this is true.
        if (auto* text = qobject_cast<MarkdownTextPart*>(view.widget); text && text->textCursor().hasSelection())
            return true;
        for (auto* label : view.widget->findChildren<QLabel*>())
            if (label->hasSelectedText())
                return true;
    }
    return false;
}

int MessageRow::heightForWidth(int width) const
{
    // No parts: only the 24 of the top and bottom margins.
    if (m_parts.empty())
        return 24;
    // A column where nothing wraps has no height for a width: its hint is the height.
    return m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(width) : m_column->totalSizeHint().height();
}

QSize MessageRow::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

bool MessageRow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Emitted after the base class has handled the request; MessageList queues a relayout on it.
    if (event->type() == QEvent::LayoutRequest)
        Q_EMIT heightChanged();
    return handled;
}

void MessageRow::paintEvent(QPaintEvent*)
{
    // Only user messages get a bubble; other rows stay transparent.
    if (!m_message || m_message->role() != QLatin1StringView("user"))
        return;
    QPainter painter(this);
    paintRoundedPanel(painter, rect(), cornerRadius, m_context.ui->theme().userBubble.qColor());
}
