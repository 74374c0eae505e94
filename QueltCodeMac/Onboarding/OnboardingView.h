#pragma once

#include "Shell/AppStore.h"

#include <QMap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class OnboardingCardHost;
class OnboardingProvidersSlide;
class OnboardingStepDots;
class QLabel;
class QPushButton;
class UiContext;

// The first-run page in place of the window's content while onboarding is pending: the brand and
// step dots with Skip, a card with the slide of the current step, and Back / Continue / Start.
//
// It ends in one of three ways, each only by sending actions: Skip (`completeOnboarding` with no
// prompt), a demo chip (`setActiveTab` with code, then `completeOnboarding` with its prompt) or
// Start, which sends the typed keys (trimmed, blank ones left out, the z-ai key required) with
// `saveOnboardingProviderKeys`, waits until the store has handled the save's result, and only when
// no error came back sends `setActiveTab` and `completeOnboarding` with no prompt. On an error the
// keys stay typed and the message shows in red under them.
//
// The keys are this view's own: never filled from stored keys, dropped when the flow ends. Step
// changes animate, but the new step's widgets are in place at once.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class Step { intro = 0, quelt = 1, providers = 2 };
    static constexpr int stepCount = 3;
    static std::optional<Step> stepFromRawValue(int rawValue);

    // What the view reaches outside itself.
    struct Environment {
        std::function<void(const QUrl&)> openURL; // "Get key": the default web browser
        static Environment live();
    };

    OnboardingView(AppStore& store, UiContext& context, Environment environment = Environment::live(),
                   QWidget* parent = nullptr);

    Step step() const { return m_step; }
    // The slide on the card now.
    QWidget* slide() const;
    OnboardingStepDots* stepDots() const { return m_dots; }
    // A step change is still being drawn.
    bool isAnimating() const;

    // The keys to send for (provider id, typed key) pairs: each trimmed, the blank ones left out;
    // none at all unless a "z-ai" key remains.
    static std::optional<AppFeature::actions::ProviderKeyMap>
    keysToSave(const QList<std::pair<QString, QString>>& typed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* makeSlide(Step step);
    void move(Step target, bool animated = true);
    void back();
    void forward();
    void startDemo(const QString& prompt);
    void submitProviderKeys();
    void finishSave();
    void complete(const std::optional<QString>& prompt);
    void showSaving(bool saving);
    void showError(const std::optional<QString>& message);
    void updatePrimary();
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    Environment m_environment;

    Step m_step = Step::intro;
    QMap<QString, QString> m_keys; // provider id → typed key
    bool m_saving = false;
    std::optional<QString> m_error;
    bool m_awaitingSave = false;

    QLabel* m_productName;
    QLabel* m_tagline;
    OnboardingStepDots* m_dots;
    QPushButton* m_skip;
    OnboardingCardHost* m_cards;
    QPushButton* m_back;
    QPushButton* m_primary;
};
