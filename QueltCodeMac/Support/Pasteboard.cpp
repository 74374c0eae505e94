/*
 * Builds the live Pasteboard: copyText clears the application's clipboard, then sets `text` on it.
 */
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

Pasteboard Pasteboard::live()
{
    return Pasteboard{[](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }};
}
