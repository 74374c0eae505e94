/*
 * Paints a flat push button as its bare text, sized by that text alone; with no text it is an
 * empty hit area sized by its children.
 */
#include "BareButton.h"

#include <QPainter>

BareButton::BareButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void BareButton::setTextColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, color);
    setPalette(palette);
}

QSize BareButton::sizeHint() const
{
    // A header button holds a row of labels instead of a text: that row gives its size.
    if (text().isEmpty())
        return QWidget::sizeHint();
    // This is exactly the text's extent with no padding: "Show more" in a caption font gives its
    // advance width by one line height.
    return fontMetrics().size(Qt::TextSingleLine, text());
}

QSize BareButton::minimumSizeHint() const { return text().isEmpty() ? QWidget::minimumSizeHint() : sizeHint(); }

void BareButton::paintEvent(QPaintEvent*)
{
    // There is nothing to paint here; any child labels draw themselves.
    if (text().isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
