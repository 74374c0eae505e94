/*
 * Builds and paints one pending-attachment capsule. The constructor lays out the icon, name and
 * remove button, setFile swaps the shown file, and restyle colours the capsule and draws both
 * icons from the current file. The remove button only reports the file's id through
 * removeRequested; the chip does not remove itself.
 */
#include "AttachmentChip.h"

#include "ComposerStyle.h"
#include "Icons/IconRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

AttachmentChip::AttachmentChip(const AttachedFile& file, QWidget* parent)
    : QWidget(parent)
    , m_file(file)
    , m_icon(new QLabel(this))
    , m_name(new QLabel(this))
    , m_remove(new QToolButton(this))
{
    // Putting the id in the object name lets each chip be found among its siblings by attachment.
    setObjectName(QStringLiteral("attachment-chip-") + file.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    m_icon->setObjectName(QStringLiteral("attachment-icon"));
    m_name->setObjectName(QStringLiteral("attachment-name"));
    m_remove->setObjectName(QStringLiteral("attachment-remove"));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_name->setFont(ComposerStyle::subheadline());
    // Plain text, so a file name containing markup characters shows as written.
    m_name->setTextFormat(Qt::PlainText);
    row->addWidget(m_icon);
    row->addWidget(m_name);
    row->addWidget(m_remove);
    // The lambda reads m_file at click time, so after setFile the new file's id is sent.
    connect(m_remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_file.id); });
    setFile(file);
    // This gives a starting look; restyle can be called again with another theme.
    restyle(AppTheme::midnight());
}

void AttachmentChip::setFile(const AttachedFile& file)
{
    m_file = file;
    m_name->setText(file.name);
    m_name->setToolTip(file.name);
}

void AttachmentChip::restyle(const AppTheme& theme)
{
    // Icons are one line of the name's font tall, so they line up with the text.
    const int size = QFontMetrics(ComposerStyle::subheadline()).height();
    m_fill = theme.backgroundElement.qColor();
    // The type icon is taken from m_file here, not in setFile.
    IconRegistry::apply(m_icon, m_file.icon(), theme.text.qColor(), size);
    IconRegistry::apply(m_remove, QStringLiteral("xmark.circle.fill"), ComposerStyle::tertiary(theme), size);
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText, theme.text.qColor());
    m_name->setPalette(palette);
    update();
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    // The half-pixel inset keeps the antialiased outline inside the widget, and a radius of half
    // the height turns both ends into semicircles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}
