/*
 * A clickable chat row with no focus of its own. `present` sets its title, folder line and every
 * colour from a theme, including a folder colour made readable on the selection fill.
 * `setSelected`, together with hover tracking, decides what `paintEvent` fills. `showFolderColor`
 * applies whichever folder colour fits, and skips the work while the colour is already shown. A
 * right-click is reported as `menuRequested` with a screen position.
 */
#include "SidebarChatRow.h"

#include "Chat/ComposerElidedLabel.h"
#include "Chat/ComposerStyle.h"
#include "Icons/IconRegistry.h"
#include "Theme/ThemeContrast.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SidebarChatRow::SidebarChatRow(QString sessionID, QWidget* parent)
    : QAbstractButton(parent)
    , m_sessionID(std::move(sessionID))
    , m_title(new ComposerElidedLabel(Qt::ElideRight, this))
    , m_laptop(new QLabel(this))
    , m_folder(new ComposerElidedLabel(Qt::ElideMiddle, this))
{
    setObjectName(QStringLiteral("chat-row-") + m_sessionID);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list moves the selection with the keyboard; a row itself takes no focus.
    setFocusPolicy(Qt::NoFocus);
    m_title->setObjectName(QStringLiteral("chat-row-title"));
    m_title->setFont(ComposerStyle::body());
    m_folder->setObjectName(QStringLiteral("chat-row-folder"));
    m_folder->setFont(ComposerStyle::systemFont(10));
    m_laptop->setObjectName(QStringLiteral("chat-row-folder-icon"));
    // The labels let mouse events through, so clicks, hover and right-clicks all land on the row
    // itself.
    for (QWidget* part : std::initializer_list<QWidget*>{m_title, m_laptop, m_folder})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* location = new QHBoxLayout;
    location->setContentsMargins(0, 0, 0, 0);
    location->setSpacing(3);
    location->addWidget(m_laptop, 0, Qt::AlignVCenter);
    location->addWidget(m_folder, 1, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addLayout(location);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    row->addLayout(texts, 1);
    row->addSpacing(4);
}

void SidebarChatRow::present(const QString& title, const QString& folderName, const AppTheme& theme)
{
    m_title->setText(title);
    m_title->setColor(theme.text.qColor());
    m_folder->setText(folderName);
    // The selection fill is the accent at 22% opacity. The hover fill is the element background at
    // full opacity.
    m_selectedFill = theme.accent.withOpacity(0.22).qColor();
    m_hoverFill = theme.backgroundElement.qColor();
    // The faint, small folder line is made just dark or light enough to read on the selection.
    m_folderColor = ComposerStyle::tertiary(theme);
    // `legibleOn` gets the plain folder colour, the text colour, the selection fill flattened onto
    // the panel background, and the small-text minimum. The result is stored for use while the row
    // is selected.
    m_selectedFolderColor = ThemeContrast::legibleOn(m_folderColor, theme.text.qColor(),
                                                     ThemeContrast::flattened(m_selectedFill, theme.backgroundPanel.qColor()),
                                                     ThemeContrast::smallTextMinimum);
    // Clearing the cached colour makes the next call apply the colour and re-render the laptop
    // icon, even if the colour equals the one shown before.
    m_shownFolderColor = QColor();
    showFolderColor();
    setAccessibleName(title);
    update();
}

void SidebarChatRow::setSelected(bool selected)
{
    // Setting the same state again does nothing, so `showGroups` can call this for every row
    // without repainting all of them.
    if (m_selected == selected)
        return;
    m_selected = selected;
    showFolderColor();
    update();
}

void SidebarChatRow::showFolderColor()
{
    const QColor color = m_selected ? m_selectedFolderColor : m_folderColor;
    // When both folder colours come out the same, toggling the selection re-renders neither the
    // label nor the icon.
    if (color == m_shownFolderColor)
        return;
    m_shownFolderColor = color;
    m_folder->setColor(color);
    IconRegistry::apply(m_laptop, QStringLiteral("laptopcomputer"), color, 10);
}

QString SidebarChatRow::title() const
{
    return m_title->text();
}

QString SidebarChatRow::folderName() const
{
    return m_folder->text();
}

QSize SidebarChatRow::sizeHint() const
{
    // The height follows the two text lines plus the layout margins, and the vertical size policy
    // is fixed to that hint.
    return layout()->sizeHint();
}

void SidebarChatRow::paintEvent(QPaintEvent*)
{
    // A row that is neither selected nor hovered paints nothing, so the list's background shows
    // through.
    if (!m_selected && !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? m_selectedFill : m_hoverFill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

void SidebarChatRow::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT menuRequested(event->globalPos());
    // Accepting stops the event from reaching `SidebarChatList::contextMenuEvent`, which would
    // otherwise treat it as the list's own.
    event->accept();
}

// Hover state is tracked by hand, since `paintEvent` draws the hover fill itself.
void SidebarChatRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarChatRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
