#pragma once

#include "SettingsSection.h"

#include <optional>

class QPushButton;

// The signed-in account: the e-mail (the profile's, else the one typed at sign-in), the
// subscription tier when the dashboard has one, and "Authenticated" with "Sign Out".
class AccountSection : public SettingsSection {
    Q_OBJECT
public:
    AccountSection(AppStore& store, UiContext& context, QWidget* parent);

    static std::optional<QString> email(const AppFeature::State& state);
    // "Free", "Starter", ...: the tier's raw value with a capital first letter.
    static std::optional<QString> subscription(const AppFeature::State& state);

Q_SIGNALS:
    // "Sign Out" is about to send `signOut`.
    void signingOut();

private:
    void retranslate() override;
    void restyle() override;

    QWidget* m_emailRow;
    QLabel* m_emailLabel;
    QLabel* m_emailValue;
    QWidget* m_subscriptionRow;
    QLabel* m_subscriptionLabel;
    QLabel* m_subscriptionValue;
    QLabel* m_authenticatedIcon;
    QLabel* m_authenticated;
    QPushButton* m_signOut;
};
