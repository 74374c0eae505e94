#pragma once

#include <QPushButton>

// A push button drawn as its text alone, in the palette's button-text colour: no bevel, frame or
// padding. The transcript's "Show more" switches and clickable card headers use it; a style sheet
// would give the same look, but makes every card holding one slow to create and restyle.
class BareButton : public QPushButton {
    Q_OBJECT
public:
    explicit BareButton(QWidget* parent = nullptr);

    void setTextColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
