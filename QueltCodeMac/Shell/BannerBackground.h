#pragma once

#include <QColor>

class QWidget;

// The banners' rounded card: the opaque panel colour with a light wash of `tint` over it, so the
// content behind does not show through the text.
void paintBannerBackground(QWidget& banner, const QColor& panel, QColor tint);
