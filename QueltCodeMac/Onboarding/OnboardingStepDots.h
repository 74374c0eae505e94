#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// One capsule per step: the current one long, the steps reached in the accent colour, the ones to
// come in the border colour. A change of step animates widths and colours with the step curve.
class OnboardingStepDots : public QWidget {
    Q_OBJECT
public:
    OnboardingStepDots(int count, QWidget* parent = nullptr);

    void setCurrent(int index, bool animated);
    int current() const { return m_current; }
    void setColors(const QColor& reached, const QColor& ahead);

    // The width a dot is drawn with now (10 or 28 once settled).
    qreal dotWidth(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    int m_current = 0;
    int m_previous = 0;
    qreal m_progress = 1.0;
    QColor m_reached;
    QColor m_ahead;
    QVariantAnimation m_animation;
};
