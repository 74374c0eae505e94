#pragma once

#include "AppStore.h"

#include <functional>

class QWidget;
class UiContext;

// The screens the root view chooses between, each made by one factory the first time it is needed
// (the settings sheet's content each time the sheet opens). The entry passes the real screens; a
// factory left at its default gives a named placeholder.
struct RootViewScreens {
    using Factory = std::function<QWidget*(AppStore& store, UiContext& context, QWidget* parent)>;
    // `dismiss` closes the sheet as the user closing it would.
    using SheetFactory =
        std::function<QWidget*(AppStore& store, UiContext& context, std::function<void()> dismiss, QWidget* parent)>;

    Factory signIn;        // while not signed in
    Factory onboarding;    // signed in, first-run onboarding to do
    Factory sidebar;       // the chat list beside the detail column
    Factory chat;          // the detail column while a chat is selected
    Factory welcome;       // the detail column while none is
    SheetFactory settings; // the settings sheet's content

    // Every screen a placeholder that shows its name.
    static RootViewScreens placeholders();
};
