#pragma once

#include "Theme/AppTheme.h"

#include <QWidget>

// The rounded card (corner radius 28) that holds one slide, inset 32 on every side: a diagonal
// gradient from the panel to the element colour with a thin border.
class OnboardingCard : public QWidget {
    Q_OBJECT
public:
    // Takes `slide` as its content.
    OnboardingCard(QWidget* slide, QWidget* parent = nullptr);

    QWidget* slide() const { return m_slide; }
    void setTheme(const AppTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_slide;
    AppTheme m_theme;
};
