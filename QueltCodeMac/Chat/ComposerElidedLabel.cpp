/*
 * Draws one line of text in a set colour, elided to the current width at each paint, so resizes
 * need no cached text. Its size hint asks for the full width, and its minimum fits only "a…z".
 */
#include "ComposerElidedLabel.h"

#include <QPainter>

ComposerElidedLabel::ComposerElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_color(palette().color(QPalette::WindowText))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ComposerElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString ComposerElidedLabel::displayedText() const
{
    // The width is read at call time, so the shown text always matches the current geometry.
    return fontMetrics().elidedText(m_text, m_mode, width());
}

void ComposerElidedLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize ComposerElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
}

QSize ComposerElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("a…z")), fontMetrics().height()};
}

void ComposerElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, displayedText());
}
