#pragma once

#include <QWidget>

#include <functional>

class OnboardingDemoChip;
class QLabel;
class TypewriterText;
class UiContext;

// The second step: the assistant introduces itself (typed out) and offers the demo prompts; a chip
// hands its prompt to `startDemo`.
class OnboardingQueltSlide : public QWidget {
    Q_OBJECT
public:
    OnboardingQueltSlide(UiContext& context, std::function<void(const QString& prompt)> startDemo,
                         QWidget* parent = nullptr);

    TypewriterText* introduction() const { return m_introduction; }
    const QList<OnboardingDemoChip*>& chips() const { return m_chips; }

private:
    void retranslate();
    void restyle();

    UiContext& m_context;
    std::function<void(const QString&)> m_startDemo;
    QWidget* m_avatar;
    QLabel* m_title;
    TypewriterText* m_introduction;
    QLabel* m_demoHeading;
    QList<OnboardingDemoChip*> m_chips;
    QLabel* m_hintIcon;
    QLabel* m_hint;
    QLabel* m_hintDetail;
};
