#pragma once

#include "Theme/AppTheme.h"

#include <QCheckBox>

// A check box without a label of its own (its words sit beside it in labels), drawn from the theme
// so that it shows on every palette: an outline that stands out at 3:1 on the theme's surfaces
// when clear, an accent square with a mark in the accent's text colour when ticked. The platform
// style would draw the box in the panel colour with a hairline, which vanishes on dark themes.
class FormCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit FormCheckBox(QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QColor m_outline;
    QColor m_fill;
    QColor m_mark;
    QColor m_focus;
};
