/*
 * Shows the account details from the store. email and subscription are static selectors over the
 * state, and the constructor observes both, so each row shows only while its selector returns a
 * value. Sign Out emits signingOut and then sends SignOut, so listeners hear of it before the
 * store handles the action.
 */
#include "AccountSection.h"

#include "FormStyle.h"
#include "Icons/IconRegistry.h"
#include "SettingsTexts.h"
#include "Support/MnemonicText.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using AppFeature::State;

AccountSection::AccountSection(AppStore& store, UiContext& context, QWidget* parent)
    : SettingsSection(store, context, "settings-account-section", 12, parent)
{
    m_emailRow = valueRow(m_emailLabel, m_emailValue, "settings-account-email-row", "settings-account-email");
    m_subscriptionRow = valueRow(m_subscriptionLabel, m_subscriptionValue, "settings-account-subscription-row",
                                 "settings-account-subscription");

    auto* signedIn = new QHBoxLayout;
    signedIn->setSpacing(6);
    m_authenticatedIcon = new QLabel(this);
    m_authenticated = label("settings-account-authenticated", FormStyle::subheadline());
    m_signOut = new QPushButton(this);
    m_signOut->setObjectName(QStringLiteral("settings-sign-out-button"));
    m_signOut->setCursor(Qt::PointingHandCursor);
    signedIn->addWidget(m_authenticatedIcon);
    signedIn->addWidget(m_authenticated);
    signedIn->addStretch(1);
    signedIn->addWidget(m_signOut);
    column()->addLayout(signedIn);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        Q_EMIT signingOut();
        // `this->` names the section's store() accessor, since inside the constructor the plain
        // name store is the parameter, which the lambda does not capture.
        this->store().send(AppFeature::actions::SignOut{});
    });

    start();
    // The row hides whenever no e-mail is known and shows with the value otherwise.
    store.observe(this, &AccountSection::email, [this](const std::optional<QString>& email) {
        m_emailRow->setVisible(email.has_value());
        m_emailValue->setText(email.value_or(QString()));
    });
    store.observe(this, &AccountSection::subscription, [this](const std::optional<QString>& tier) {
        m_subscriptionRow->setVisible(tier.has_value());
        m_subscriptionValue->setText(tier.value_or(QString()));
    });
}

std::optional<QString> AccountSection::email(const State& state)
{
    // The profile's primary e-mail comes first. The address typed at sign-in is the fallback, and
    // an empty one counts as none.
    if (state.authProfile && state.authProfile->primaryEmail)
        return *state.authProfile->primaryEmail;
    if (!state.authEmail.isEmpty())
        return state.authEmail;
    return std::nullopt;
}

std::optional<QString> AccountSection::subscription(const State& state)
{
    if (!state.cloudSnapshot || !state.cloudSnapshot->subscription)
        return std::nullopt;
    // The tier's text has its first letter upper-cased, so "pro" becomes "Pro". An empty text
    // stays empty but is still returned, which shows the row with no value.
    QString raw = json::toString(state.cloudSnapshot->subscription->tier);
    if (!raw.isEmpty())
        raw[0] = raw[0].toUpper();
    return raw;
}

void AccountSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::accountGroup(l));
    m_emailLabel->setText(SettingsTexts::emailRow());
    m_subscriptionLabel->setText(SettingsTexts::subscriptionRow(l));
    m_authenticated->setText(SettingsTexts::authenticated(l));
    m_signOut->setText(MnemonicText::literal(SettingsTexts::signOut(l)));
}

void AccountSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    for (QLabel* name : {m_emailLabel, m_subscriptionLabel})
        FormStyle::setTextColor(name, theme.textSecondary.qColor());
    for (QLabel* value : {m_emailValue, m_subscriptionValue})
        FormStyle::setTextColor(value, theme.text.qColor());
    FormStyle::setTextColor(m_authenticated, FormStyle::green());
    IconRegistry::apply(m_authenticatedIcon, QStringLiteral("checkmark.circle.fill"), FormStyle::green(), 14);
    FormStyle::bordered(m_signOut, theme);
}
