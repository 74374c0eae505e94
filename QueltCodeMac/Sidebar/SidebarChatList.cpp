/*
 * Shows the sidebar's chat sections in a scroll area and keeps one heading label per title and one
 * row per chat id between updates, so that each update changes widgets in place. `showGroups`
 * builds the wanted order of widgets, reuses or creates headings and rows for it, and deletes
 * those no longer listed. `arrange` then moves each widget to its index. `showEmpty` runs the same
 * path with nothing listed and puts the empty-state widget alone at the top. The highlight comes
 * from `m_selected`, which only `setSelectedID` changes; clicks and arrow keys just emit
 * `rowChosen`, and the menu key emits `menuRequested` for the highlighted row.
 */
#include "SidebarChatList.h"

#include "SidebarChatRow.h"

#include "Chat/ComposerStyle.h"
#include "Chat/WelcomeSpinner.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

// `m_content` is built with no parent; `setWidget` at the end gives it to the scroll area. The
// empty-state widget and its spinner and label are children of `m_content`, so they live as long
// as the list does.
SidebarChatList::SidebarChatList(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content))
    , m_empty(new QWidget(m_content))
    , m_spinner(new WelcomeSpinner(12, m_empty))
    , m_emptyText(new QLabel(m_empty))
{
    setObjectName(QStringLiteral("sidebar-chat-list"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    m_content->setObjectName(QStringLiteral("sidebar-chat-list-content"));

    m_empty->setObjectName(QStringLiteral("sidebar-empty-state"));
    m_emptyText->setObjectName(QStringLiteral("sidebar-empty-text"));
    m_emptyText->setFont(ComposerStyle::caption());
    m_emptyText->setWordWrap(true);
    // In the scroll area's viewport a label would draw in Text; it takes the colour it is given.
    m_emptyText->setForegroundRole(QPalette::WindowText);
    m_spinner->setObjectName(QStringLiteral("sidebar-loading-indicator"));
    auto* empty = new QHBoxLayout(m_empty);
    empty->setContentsMargins(10, 6, 10, 6);
    empty->setSpacing(6);
    empty->addWidget(m_spinner, 0, Qt::AlignVCenter);
    empty->addWidget(m_emptyText, 1, Qt::AlignVCenter);
    m_empty->hide();

    m_layout->setContentsMargins(8, 0, 8, 12);
    m_layout->setSpacing(0);
    // The stretch is the layout's only item at first. `arrange` inserts widgets at indexes from 0,
    // so the stretch always ends up after them and keeps the list pinned to the top.
    m_layout->addStretch(1);
    setWidget(m_content);
    // The sidebar's own fill shows through (setWidget turns the content's fill on).
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
}

// Needs the headings and rows in display order. Widgets found by title or id are reused, so scroll
// position and hover survive an update.
void SidebarChatList::showGroups(const QList<SidebarSessionGroup>& groups, const QHash<QString, Row>& rows,
                                 const AppTheme& theme)
{
    QList<QWidget*> order;
    QSet<QString> wantedHeadings;
    QSet<QString> wantedRows;
    for (const SidebarSessionGroup& group : groups) {
        wantedHeadings.insert(group.title);
        // A title that appears twice maps to one label, and a chat id listed in two groups maps to
        // one row, so each is shown once.
        order << heading(group.title, theme);
        for (const OCSession& session : group.sessions) {
            wantedRows.insert(session.id);
            SidebarChatRow* row = m_rows.value(session.id);
            if (!row) {
                row = new SidebarChatRow(session.id, m_content);
                // The lambdas capture the id by value. Rows take no focus, so a click moves focus
                // to the list, and arrow keys and the menu key then reach `keyPressEvent`.
                connect(row, &QAbstractButton::clicked, this, [this, id = session.id] {
                    setFocus(Qt::MouseFocusReason);
                    Q_EMIT rowChosen(id);
                });
                connect(row, &SidebarChatRow::menuRequested, this,
                        [this, id = session.id](const QPoint& position) { Q_EMIT menuRequested(id, position, false); });
                m_rows.insert(session.id, row);
            }
            // A chat id missing from `rows` gets a default `Row`, which shows an empty title and
            // folder.
            const Row shown = rows.value(session.id);
            row->present(shown.title, shown.folderName, theme);
            // Rows created here take the current highlight straight away, without waiting for the
            // next `setSelectedID`.
            row->setSelected(m_selected == session.id);
            order << row;
        }
    }
    // Each row whose id is no longer listed leaves the layout, hides at once, and is deleted later
    // from the event loop. It is also dropped from `m_rows`, so a later update with that id builds
    // a new row.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (wantedRows.contains(it.key())) {
            ++it;
            continue;
        }
        m_layout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    for (auto it = m_headings.begin(); it != m_headings.end();) {
        if (wantedHeadings.contains(it.key())) {
            ++it;
            continue;
        }
        m_layout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_headings.erase(it);
    }
    // The empty state is taken out of the layout on every update, so a list with chats never keeps
    // it at index 0. `showEmpty` puts it back.
    m_layout->removeWidget(m_empty);
    m_empty->hide();
    arrange(order);
}

void SidebarChatList::showEmpty(const QString& text, bool loading, const AppTheme& theme)
{
    // Clearing through `showGroups` deletes every row and heading, so `rowOrder` and `headings`
    // then return empty lists.
    showGroups({}, {}, theme);
    m_emptyText->setText(text);
    // The palette is rebuilt on every call, so a theme change reaches the text the next time
    // `showEmpty` runs.
    QPalette colours = m_emptyText->palette();
    colours.setColor(QPalette::WindowText, ComposerStyle::secondary(theme));
    m_emptyText->setPalette(colours);
    m_spinner->setColor(ComposerStyle::secondary(theme));
    m_spinner->setVisible(loading);
    // With nothing else in the layout, `arrange` puts the empty state at index 0, above the
    // stretch.
    arrange({m_empty});
    m_empty->show();
}

void SidebarChatList::setSelectedID(const std::optional<QString>& id)
{
    m_selected = id;
    // `std::nullopt` compares unequal to every key, so clearing the selection removes the
    // highlight from all rows.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(id == it.key());
    // Scrolls with zero margins, only as far as needed to bring the highlighted row fully into
    // view.
    if (SidebarChatRow* row = id ? m_rows.value(*id) : nullptr)
        ensureWidgetVisible(row, 0, 0);
}

QStringList SidebarChatList::rowOrder() const
{
    QStringList ids;
    for (int index = 0; index < m_layout->count(); ++index) {
        // Headings are labels and the stretch item has no widget (`qobject_cast` of null gives
        // null), so only rows are collected.
        if (auto* row = qobject_cast<SidebarChatRow*>(m_layout->itemAt(index)->widget()))
            ids << row->sessionID();
    }
    return ids;
}

QStringList SidebarChatList::headings() const
{
    QStringList titles;
    for (int index = 0; index < m_layout->count(); ++index) {
        // The empty state is a plain widget whose label sits in its own layout, so its text never
        // counts as a heading.
        if (auto* label = qobject_cast<QLabel*>(m_layout->itemAt(index)->widget()))
            titles << label->text();
    }
    return titles;
}

void SidebarChatList::keyPressEvent(QKeyEvent* event)
{
    // Both the menu key and Shift+F10 (Shift alone, no other modifier) open the highlighted row's
    // menu. With no visible highlighted row, the key goes on to the scroll area.
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        if (requestMenuOfSelectedRow())
            event->accept();
        else
            QScrollArea::keyPressEvent(event);
        return;
    }
    // Only Up and Down move the highlight. Every other key, or any key while no rows are shown,
    // goes to the scroll area.
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    const QStringList ids = rowOrder();
    if (step == 0 || ids.isEmpty()) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    // A selected id that is not among the rows gives -1, which counts as no selection.
    const qsizetype current = m_selected ? ids.indexOf(*m_selected) : -1;
    // With ids [a, b, c]: b selected and Down gives 2, so c. c selected and Down is clamped to 2,
    // and nothing is emitted. With no selection, Down gives a and Up gives c.
    const qsizetype next = current < 0 ? (step > 0 ? 0 : ids.size() - 1) : qBound<qsizetype>(0, current + step, ids.size() - 1);
    // Only reports the new row. The highlight moves when a caller answers with `setSelectedID`.
    // The key is accepted even at either end, so it never scrolls the view.
    if (next != current)
        Q_EMIT rowChosen(ids[next]);
    event->accept();
}

// Right-clicks on rows are accepted by the rows themselves. Only the keyboard reason opens the
// highlighted row's menu here.
void SidebarChatList::contextMenuEvent(QContextMenuEvent* event)
{
    // The platform may turn the menu key into this event instead of a key press.
    if (event->reason() == QContextMenuEvent::Keyboard && requestMenuOfSelectedRow())
        event->accept();
    else
        QScrollArea::contextMenuEvent(event);
}

bool SidebarChatList::requestMenuOfSelectedRow()
{
    SidebarChatRow* row = m_selected ? m_rows.value(*m_selected) : nullptr;
    // Also false while the list is hidden, since the row then reports itself not visible.
    if (!row || !row->isVisible())
        return false;
    ensureWidgetVisible(row, 0, 0);
    // The menu anchor is a quarter of the row's width in, on its bottom edge, in screen
    // coordinates. A 200×40 row gives local (50, 40).
    Q_EMIT menuRequested(row->sessionID(), row->mapToGlobal(QPoint(row->width() / 4, row->height())), true);
    return true;
}

// Labels are keyed by their text, and the object name repeats the title. The colour is reapplied
// on every call, so a theme change reaches headings that were reused.
QLabel* SidebarChatList::heading(const QString& title, const AppTheme& theme)
{
    QLabel* label = m_headings.value(title);
    if (!label) {
        label = new QLabel(title, m_content);
        label->setObjectName(QStringLiteral("sidebar-section-") + title);
        label->setFont(ComposerStyle::caption(true));
        label->setContentsMargins(10, 12, 10, 4);
        label->setForegroundRole(QPalette::WindowText);
        m_headings.insert(title, label);
    }
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ComposerStyle::secondary(theme));
    label->setPalette(colours);
    return label;
}

// Moves only what is out of place. Layout [A, B, stretch] with order [B, A]: index 0 holds A, so B
// is removed and inserted at 0, giving [B, A, stretch]. Index 1 then already holds A and is
// skipped.
void SidebarChatList::arrange(const QList<QWidget*>& order)
{
    for (int index = 0; index < order.size(); ++index) {
        QWidget* widget = order[index];
        QLayoutItem* item = m_layout->itemAt(index);
        if (item && item->widget() == widget)
            continue;
        m_layout->removeWidget(widget);
        m_layout->insertWidget(index, widget);
        // New widgets and the hidden empty state only appear once shown. A widget already in place
        // is skipped, so it is never shown by this call.
        widget->show();
    }
}
