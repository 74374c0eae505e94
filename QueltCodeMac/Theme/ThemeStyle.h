#pragma once

#include "AppTheme.h"

#include <QPalette>

class UiContext;

// How a palette becomes the Qt palette of the standard widgets (menus, fields, buttons, scroll bars),
// so that everything the views do not paint themselves follows the theme too.
namespace ThemeStyle {

QPalette palette(const AppTheme& theme);

// Applies the context's theme to the application now and on every later change.
void follow(UiContext& context);

} // namespace ThemeStyle
