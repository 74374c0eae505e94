/*
 * Paints a rounded card that fills the widget: an opaque panel fill, then the tint at 12% alpha.
 */
#include "BannerBackground.h"

#include <QPainter>
#include <QWidget>

void paintBannerBackground(QWidget& banner, const QColor& panel, QColor tint)
{
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card(banner.rect());
    painter.setBrush(panel);
    painter.drawRoundedRect(card, 10, 10);
    // `tint` is taken by value, so its alpha can change here.
    tint.setAlphaF(0.12f);
    painter.setBrush(tint);
    painter.drawRoundedRect(card, 10, 10);
}
