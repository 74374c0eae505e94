#pragma once

#include <QColor>
#include <QWidget>

// A rounded rectangle behind its children (section cards, key blocks, steps, badges); a radius
// below zero draws a capsule.
class OnboardingBox : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingBox(qreal radius, QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& stroke = QColor());
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_stroke;
};
