#pragma once

#include <QColor>
#include <QFont>
#include <QGuiApplication>

// The system colours and text styles of the tool cards and the engine's prompts.
namespace ToolCallStyle {

inline QColor systemOrange() { return QColor(255, 149, 0); }
inline QColor systemGreen() { return QColor(52, 199, 89); }
inline QColor systemRed() { return QColor(255, 59, 48); }
inline QColor systemBlue() { return QColor(0, 122, 255); }

// A text style: the application font scaled to the platform's size for it.
inline QFont font(qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}
inline QFont body(QFont::Weight weight = QFont::Normal) { return font(13, weight); }
inline QFont headline() { return font(13, QFont::DemiBold); }
inline QFont subheadline(QFont::Weight weight = QFont::Normal) { return font(11, weight); }
inline QFont caption(QFont::Weight weight = QFont::Normal) { return font(10, weight); }
inline QFont title() { return font(22); }
inline QFont title2() { return font(17); }
inline QFont monospacedCallout()
{
    QFont font = ToolCallStyle::font(12);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace ToolCallStyle
