#pragma once

#include <QPointer>
#include <QWidget>

class OnboardingCard;
class QLabel;
class QParallelAnimationGroup;
class QVBoxLayout;

// Shows one card at a time. A new card replaces the old one at once; with animation the new card
// slides in from the trailing edge while fading in and a picture of the old one slides out to the
// leading edge while fading out. The animation only draws: the new card is in place, visible and
// usable from the start.
class OnboardingCardHost : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingCardHost(QWidget* parent = nullptr);
    ~OnboardingCardHost() override;

    OnboardingCard* card() const { return m_card; }
    // Takes the card; the one shown before leaves at once and is deleted later.
    void setCard(OnboardingCard* card, bool animated);
    bool isAnimating() const { return !m_transition.isNull(); }

private:
    void finishTransition();

    QVBoxLayout* m_layout;
    OnboardingCard* m_card = nullptr;
    QPointer<QLabel> m_leaving;
    QPointer<QParallelAnimationGroup> m_transition;
};
