#pragma once

#include "Models/AppLanguage.h"

#include <QColor>
#include <QFont>
#include <QString>

// Text styles, status colours and texts shared by the transcript's views.
namespace ChatStyle {

// The platform text styles, scaled from the application font.
QFont title3();
QFont subheadline(bool medium = false);
QFont callout();
QFont caption();
QFont monospacedCallout();

// System status colours: running orange, completed green, failed red.
QColor systemGreen();
QColor systemOrange();
QColor systemRed();

QString showMore(AppLanguage language); // "Show more" / "Показать больше"
QString showLess(AppLanguage language); // "Show less" / "Свернуть"
QString reasoningTitle(AppLanguage language);
QString charactersUnit(AppLanguage language); // "chars" / "симв."
QString emptyStateSubtitle(AppLanguage language);
// A tool card's expand button: "Show details" / "Hide details".
QString showDetails(AppLanguage language);
QString hideDetails(AppLanguage language);

} // namespace ChatStyle
