#pragma once

#include "Theme/AppTheme.h"

#include <QAbstractButton>

// One theme in the appearance grid: a swatch of the theme's background with dots of its accent,
// secondary, success and error colours (a blue ring when selected), over the theme's icon and name.
class ThemeTile : public QAbstractButton {
    Q_OBJECT
public:
    ThemeTile(const AppTheme& theme, QWidget* parent);

    const AppTheme& tileTheme() const { return m_theme; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The colours of the label under the swatch (the showing theme's text colours).
    void setInk(const QColor& selected, const QColor& other);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppTheme m_theme;
    bool m_selected = false;
    QColor m_selectedInk;
    QColor m_otherInk;
};
