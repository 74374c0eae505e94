#pragma once

#include <QColor>

class QPainter;
class QRect;

// Paints a rounded panel (a fill, and a 1-pixel border when `border` is valid) as an antialiased
// rounded-rectangle path would, but from corners drawn once per look and plain fills between
// them: the transcript paints many large cards, and rasterising each outline costs more than
// the rest of the row.
void paintRoundedPanel(QPainter& painter, const QRect& rect, int radius, const QColor& fill,
                       const QColor& border = QColor());
