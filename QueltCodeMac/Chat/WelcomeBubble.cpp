/*
 * Shows the text of a prompt still being sent as a label pushed to the right of its row. The
 * constructor fixes the layout and the message id, which also names the widget and never changes
 * afterwards. present sets the text and the theme colours together and is meant to be called again
 * on each text or theme change. text reads back what is shown.
 */
#include "WelcomeBubble.h"

#include "ComposerStyle.h"

#include <QHBoxLayout>
#include <QLabel>

WelcomeBubble::WelcomeBubble(QString messageID, QWidget* parent)
    : QWidget(parent)
    , m_messageID(std::move(messageID))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("welcome-inflight-") + m_messageID);
    m_text->setObjectName(QStringLiteral("welcome-inflight-text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(ComposerStyle::body());
    m_text->setContentsMargins(14, 10, 14, 10);
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The fixed 60-pixel lead plus the stretch push the label against the right edge and keep at
    // least 60 pixels clear on its left.
    row->addSpacing(60);
    row->addStretch(1);
    row->addWidget(m_text, 0, Qt::AlignTop);
}

void WelcomeBubble::present(const QString& text, const AppTheme& theme)
{
    m_text->setText(text);
    m_text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 14px; }")
                              .arg(theme.text.qColor().name(QColor::HexArgb),
                                   theme.accent.withOpacity(0.18).qColor().name(QColor::HexArgb)));
}

QString WelcomeBubble::text() const
{
    return m_text->text();
}
