#pragma once

#include <QString>
#include <QTextDocument>

// The text a label or a tooltip shows for `text`: Qt renders a text that looks like markup as rich
// text.
inline QString shownText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
