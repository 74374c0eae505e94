#pragma once

#include <QWidget>

class OnboardingBox;
class QLabel;
class UiContext;

// The first step: what the product does. A large heading and its line, a grid of three columns
// with one card per intro section, and a footnote.
class OnboardingIntroSlide : public QWidget {
    Q_OBJECT
public:
    static constexpr int columns = 3;

    explicit OnboardingIntroSlide(UiContext& context, QWidget* parent = nullptr);

private:
    struct SectionCard {
        OnboardingBox* box;
        QLabel* icon;
        QLabel* title;
        QLabel* body;
    };

    void retranslate();
    void restyle();

    UiContext& m_context;
    QLabel* m_heading;
    QLabel* m_subheading;
    QList<SectionCard> m_sections;
    QLabel* m_footnoteIcon;
    QLabel* m_footnote;
};
