#pragma once

#include <QString>

class QWidget;

// Grabs `widget` (shown first when it is a hidden window) to <build>/screenshots/<name>.png, for a
// person to look at. Returns the file's path, or an empty text when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);
