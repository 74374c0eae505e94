#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small indeterminate progress spinner: an arc turning while the widget is shown.
class WelcomeSpinner : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeSpinner(int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    QColor m_color;
    int m_angle = 0;
};
