#pragma once

// Driving the onboarding flow in widget tests.

#include "Onboarding/OnboardingProviderField.h"
#include "Onboarding/OnboardingProvidersSlide.h"
#include "Onboarding/OnboardingView.h"
#include "Shell/AppStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace onboardingtest {

// Plays the reducer's part in a key save for a recording store: the save raises the saving flag,
// and the test answers with the result action it wants.
inline void answerKeySaves(AppFeature::State& s, const AppFeature::Action& action)
{
    if (AppFeature::holds_alternative<AppFeature::actions::SaveOnboardingProviderKeys>(action)) {
        s.onboardingSavingKeys = true;
        s.onboardingKeysError.reset();
    } else if (AppFeature::holds_alternative<AppFeature::actions::OnboardingProviderKeysSaved>(action)) {
        s.onboardingSavingKeys = false;
        s.onboardingKeysError.reset();
    } else if (const auto* failed = AppFeature::get_if<AppFeature::actions::OnboardingProviderKeysFailed>(&action)) {
        s.onboardingSavingKeys = false;
        s.onboardingKeysError = failed->message;
    }
}

inline QPushButton* button(const QWidget& view, const char* name)
{
    return view.findChild<QPushButton*>(QLatin1String(name));
}
inline QPushButton* primary(const QWidget& view) { return button(view, "onboarding-primary-button"); }
inline QPushButton* back(const QWidget& view) { return button(view, "onboarding-back-button"); }
inline QPushButton* skip(const QWidget& view) { return button(view, "onboarding-skip-button"); }

inline void click(QAbstractButton* target)
{
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
}

// From the first step to the providers step by the Continue button.
inline void goToProviders(OnboardingView& view)
{
    while (view.step() != OnboardingView::Step::providers) {
        const auto before = view.step();
        click(primary(view));
        ASSERT_NE(view.step(), before);
    }
}

// Waits for the step change to finish drawing, before a screenshot.
inline void settle(const OnboardingView& view)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isAnimating(); }, 10000));
}

inline QLineEdit* keyField(const QWidget& view, const QString& provider)
{
    return view.findChild<QLineEdit*>(QStringLiteral("onboarding-key-") + provider);
}

// Types as the user would: the field's whole text becomes `text`.
inline void typeKey(const QWidget& view, const QString& provider, const QString& text)
{
    QLineEdit* field = keyField(view, provider);
    ASSERT_NE(field, nullptr) << provider.toStdString();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Key clicks cannot type a line break into a line field; paste-like insertion can.
    field->insert(text);
}

inline QLabel* errorLabel(const QWidget& view)
{
    return view.findChild<QLabel*>(QStringLiteral("onboarding-keys-error"));
}

} // namespace onboardingtest
