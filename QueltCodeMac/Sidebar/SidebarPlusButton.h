#pragma once

#include "Theme/AppTheme.h"

#include <QAbstractButton>

// The sidebar's new-chat control: a "plus" in a small rounded square, without a bezel.
class SidebarPlusButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarPlusButton(QWidget* parent = nullptr);

    void restyle(const AppTheme& theme);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QPixmap m_plus;
};
