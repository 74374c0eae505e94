/*
 * A capsule button laid out as an icon, a middle-elided folder name and a chevron, with the
 * capsule itself painted by the button. present sets the content, colours and tooltip in one call
 * and records the chosen icon name for symbol(). paintEvent fills the shape with the colour
 * present stored, lighter while the button is held down. The layout's own size hint serves as the
 * button's size hint.
 */
#include "WelcomeFolderChip.h"

#include "ComposerElidedLabel.h"
#include "ComposerStyle.h"
#include "Icons/IconRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

WelcomeFolderChip::WelcomeFolderChip(QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(new QLabel(this))
    , m_name(new ComposerElidedLabel(Qt::ElideMiddle, this))
    , m_chevron(new QLabel(this))
{
    setObjectName(QStringLiteral("project-folder-chip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_icon->setObjectName(QStringLiteral("project-folder-chip-icon"));
    m_name->setObjectName(QStringLiteral("project-folder-chip-label"));
    m_name->setFont(ComposerStyle::caption());
    // The children let mouse events pass through, so a press anywhere on the chip reaches the
    // button and drives isDown and clicked.
    for (QWidget* part : std::initializer_list<QWidget*>{m_icon, m_name, m_chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    row->addWidget(m_icon);
    row->addWidget(m_name, 1);
    row->addWidget(m_chevron);
}

void WelcomeFolderChip::present(bool hasFolder, const QString& label, const QString& tooltip, const AppTheme& theme)
{
    m_symbol = hasFolder ? QStringLiteral("folder") : QStringLiteral("folder.badge.plus");
    const QColor ink = theme.textSecondary.qColor();
    IconRegistry::apply(m_icon, m_symbol, ink, QFontMetrics(ComposerStyle::caption()).height());
    IconRegistry::apply(m_chevron, QStringLiteral("chevron.down"), ComposerStyle::tertiary(theme), 9);
    m_name->setText(label);
    m_name->setColor(ink);
    m_fill = theme.backgroundElement.qColor();
    setToolTip(tooltip);
    setAccessibleName(label);
    // A new label changes the layout's size hint, which sizeHint returns, so the geometry is
    // refreshed before repainting.
    updateGeometry();
    update();
}

QString WelcomeFolderChip::label() const
{
    return m_name->text();
}

QSize WelcomeFolderChip::sizeHint() const
{
    return layout()->sizeHint();
}

void WelcomeFolderChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? m_fill.lighter(120) : m_fill);
    const QRectF box = QRectF(rect());
    // A radius of half the height turns both ends into semicircles; a 24-pixel-high chip, for
    // example, gets 12-pixel radii.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}
