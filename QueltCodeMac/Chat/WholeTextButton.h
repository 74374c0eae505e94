#pragma once

#include <QPushButton>

// A push button that a layout never squeezes below the width of its text (and icon), whatever the
// language: the prompts' buttons.
class WholeTextButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize minimumSizeHint() const override { return sizeHint(); }
};
