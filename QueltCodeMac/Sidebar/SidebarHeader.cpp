/*
 * A column's header strip: a bold title, a caption subtitle and trailing controls after a stretch.
 * `present` sets the texts and colours from a theme and stores the fill that `paintEvent` paints
 * behind them.
 */
#include "SidebarHeader.h"

#include "Chat/ComposerStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SidebarHeader::SidebarHeader(QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_subtitle(new QLabel(this)), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("sidebar-header"));
    m_title->setObjectName(QStringLiteral("sidebar-header-title"));
    m_title->setFont(ComposerStyle::systemFont(20, true));
    m_subtitle->setObjectName(QStringLiteral("sidebar-header-subtitle"));
    m_subtitle->setFont(ComposerStyle::caption());
    m_subtitle->hide();

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    m_row->setContentsMargins(16, 14, 16, 14);
    m_row->setSpacing(12);
    m_row->addLayout(texts);
    m_row->addStretch(1);
    // A null `trailing` adds nothing. Later `addTrailing` calls append after the stretch, so every
    // control stays at the right end.
    if (trailing)
        addTrailing(trailing);
}

void SidebarHeader::addTrailing(QWidget* control)
{
    m_row->addWidget(control, 0, Qt::AlignVCenter);
}

void SidebarHeader::present(const QString& title, const QString& subtitle, const AppTheme& theme)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // An empty subtitle hides its label, so the title has no gap left under it.
    m_subtitle->setVisible(!subtitle.isEmpty());
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::WindowText, theme.text.qColor());
    m_title->setPalette(titleColours);
    QPalette subtitleColours = m_subtitle->palette();
    subtitleColours.setColor(QPalette::WindowText, theme.textSecondary.qColor());
    m_subtitle->setPalette(subtitleColours);
    m_fill = theme.backgroundPanel.qColor();
    update();
}

QString SidebarHeader::title() const
{
    return m_title->text();
}

void SidebarHeader::paintEvent(QPaintEvent*)
{
    // Paints the whole rect with the fill stored by the last `present`.
    QPainter(this).fillRect(rect(), m_fill);
}
