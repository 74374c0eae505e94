#pragma once

#include <QString>

// A tooltip that shows `text` exactly as written. Qt takes any tooltip that looks like markup for
// rich text, so a command holding "<!--" or "<b>" would lose part of itself; escaped inside a
// paragraph that keeps spaces and line breaks, every character shows as typed.
inline QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
