/*
 * Builds the sign-in screen from the app store and keeps it in step with the store. Each `observe`
 * call ties one part of the state to one part of the screen, and user edits go back to the store
 * as actions. Once the widgets are built, the constructor translates and styles them, then later
 * language and theme changes re-run `retranslate` and `restyle`. `showStatus` chooses which of the
 * restoring row, waiting panel, form and progress rows are visible. `submit` sends `SignIn` only
 * when `AuthFormState` allows it.
 */
#include "AuthGateView.h"

#include "AuthFormState.h"
#include "AuthGateTexts.h"
#include "Chat/WelcomeSpinner.h"
#include "Settings/FormStyle.h"
#include "Support/L10n.h"
#include "Support/MnemonicText.h"
#include "Theme/UiContext.h"
#include "Views/QueltLogoMark.h"
#include "Settings/FormCheckBox.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using AppFeature::AuthMethod;
using AppFeature::AuthStatus;
using AppFeature::State;
namespace actions = AppFeature::actions;

// An empty `openURL` falls back to the desktop's default handler.
AuthGateView::AuthGateView(AppStore& store, UiContext& context, OpenURL openURL, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_openURL(openURL ? std::move(openURL) : OpenURL([](const QUrl& url) { QDesktopServices::openUrl(url); }))
{
    setObjectName(QStringLiteral("auth-gate-view"));

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(24, 24, 24, 24);
    screen->setSpacing(20);
    screen->addStretch(1);
    screen->addWidget(new QueltLogoMark(60, this), 0, Qt::AlignHCenter);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("auth-title"));
    m_title->setFont(FormStyle::largeTitle());
    m_title->setAlignment(Qt::AlignCenter);
    m_tagline = new QLabel(this);
    m_tagline->setObjectName(QStringLiteral("auth-tagline"));
    m_tagline->setFont(FormStyle::title3());
    m_tagline->setAlignment(Qt::AlignCenter);
    m_tagline->setWordWrap(true);
    heading->addWidget(m_title);
    heading->addWidget(m_tagline);
    screen->addLayout(heading);

    // The 1:100:1 stretches let the panel take nearly all of the width until it reaches its
    // 420-pixel cap. Beyond that, the two side stretches share the rest equally and keep it
    // centred.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(buildPanel(), 100);
    centred->addStretch(1);
    screen->addLayout(centred);
    screen->addStretch(1);

    connect(&m_context, &UiContext::languageChanged, this, &AuthGateView::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &AuthGateView::restyle);
    // These run after `buildPanel`, because both use the widgets it creates.
    retranslate();
    restyle();

    m_store.observe(this, [](const State& s) { return s.authStatus; }, [this](AuthStatus status) { showStatus(status); });
    m_store.observe(this, [](const State& s) { return s.authMethod; }, [this](AuthMethod method) { showMethod(method); });
    m_store.observe(this, [](const State& s) { return s.authEmail; }, [this](const QString& email) {
        // `setText` moves the cursor to the end, so the field is only set when the store's value
        // differs from what is typed. An echo of the user's own edit then leaves the cursor where
        // it is.
        if (m_email->text() != email)
            m_email->setText(email);
        // The waiting message includes the address, so it is rebuilt whenever the e-mail changes.
        m_waitingText->setText(L10n::awaitingMagicLink(m_context.language(), email));
    });
    m_store.observe(this, [](const State& s) { return s.authPassword; }, [this](const QString& password) {
        if (m_password->text() != password)
            m_password->setText(password);
    });
    m_store.observe(this, [](const State& s) { return s.authConsentGiven; }, [this](bool given) {
        // Blocking signals keeps this update from sending `UpdateAuthConsent` back to the store.
        const QSignalBlocker blocker(m_consent);
        m_consent->setChecked(given);
    });
    m_store.observe(this, [](const State& s) { return s.authMessage; },
                    [this](const std::optional<QString>&) { showMessage(); });
    // The button's enabled state follows the same rule that `submit` checks.
    m_store.observe(this, [](const State& s) { return AuthFormState::from(s).canSubmit(); },
                    [this](bool can) { m_submit->setEnabled(can); });
}

// Top to bottom: restoring row, waiting panel, form, sending row, signing-in row, then the
// message. `showStatus` decides which of these are visible.
QWidget* AuthGateView::buildPanel()
{
    auto* panel = new QFrame(this);
    m_panel = panel;
    panel->setObjectName(QStringLiteral("auth-panel"));
    panel->setMaximumWidth(420);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);

    // `progressRow` fills the spinner and text members through its reference parameters.
    m_restoringRow = progressRow(panel, "auth-restoring-row", m_restoringSpinner, m_restoringText);
    column->addWidget(m_restoringRow);

    m_waitingPanel = new QWidget(panel);
    m_waitingPanel->setObjectName(QStringLiteral("auth-waiting-panel"));
    auto* waiting = new QVBoxLayout(m_waitingPanel);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(10);
    m_waitingText = new QLabel(m_waitingPanel);
    m_waitingText->setObjectName(QStringLiteral("auth-waiting-text"));
    m_waitingText->setWordWrap(true);
    waiting->addWidget(m_waitingText);
    auto* waitingButtons = new QHBoxLayout;
    waitingButtons->setSpacing(10);
    m_resendButton = new QPushButton(m_waitingPanel);
    m_resendButton->setObjectName(QStringLiteral("auth-resend-button"));
    m_otherEmailButton = new QPushButton(m_waitingPanel);
    m_otherEmailButton->setObjectName(QStringLiteral("auth-use-another-email-button"));
    waitingButtons->addWidget(m_resendButton);
    waitingButtons->addWidget(m_otherEmailButton);
    waitingButtons->addStretch(1);
    waiting->addLayout(waitingButtons);
    connect(m_resendButton, &QPushButton::clicked, this, [this] { m_store.send(actions::ResendMagicLink{}); });
    connect(m_otherEmailButton, &QPushButton::clicked, this, [this] { m_store.send(actions::UseAnotherEmail{}); });
    column->addWidget(m_waitingPanel);

    m_form = buildForm(panel);
    column->addWidget(m_form);

    m_sendingRow = progressRow(panel, "auth-sending-row", m_sendingSpinner, m_sendingText);
    column->addWidget(m_sendingRow);
    m_signingInRow = progressRow(panel, "auth-signing-in-row", m_signingInSpinner, m_signingInText);
    column->addWidget(m_signingInRow);

    m_message = new QLabel(panel);
    m_message->setObjectName(QStringLiteral("auth-message"));
    m_message->setFont(FormStyle::subheadline());
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    return panel;
}

QWidget* AuthGateView::buildForm(QWidget* parent)
{
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("auth-form"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* methods = new QVBoxLayout;
    methods->setSpacing(8);
    m_methodLabel = new QLabel(form);
    m_methodLabel->setObjectName(QStringLiteral("auth-method-label"));
    m_methodLabel->setFont(FormStyle::subheadline());
    methods->addWidget(m_methodLabel);
    auto* methodRow = new QHBoxLayout;
    methodRow->setSpacing(8);
    // Adds a checkable method button to the row and returns it.
    const auto methodButton = [this, form, methodRow](const char* objectName, AuthMethod method) {
        auto* button = new QPushButton(form);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setFont(FormStyle::subheadline(QFont::DemiBold));
        button->setCursor(Qt::PointingHandCursor);
        // Checked shows the selected method; a click leaves that to the state.
        button->setCheckable(true);
        methodRow->addWidget(button);
        // A checkable button toggles itself when clicked, so the checks are set again from the
        // state. With magic link selected, clicking it unchecks it, then `showMethodButtons`
        // checks it again.
        connect(button, &QPushButton::clicked, this, [this, method] {
            m_store.send(actions::UpdateAuthMethod{method});
            showMethodButtons();
        });
        return button;
    };
    m_magicLinkButton = methodButton("auth-method-magicLink", AuthMethod::magicLink);
    m_passwordButton = methodButton("auth-method-password", AuthMethod::password);
    methodRow->addStretch(1);
    methods->addLayout(methodRow);
    column->addLayout(methods);

    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("auth-email-field"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // `textEdited` fires for user edits only, not for `setText`. Text written by the e-mail
    // observer therefore never comes back as an action.
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& text) { m_store.send(actions::UpdateAuthEmail{text}); });
    // Return works even while the submit button is disabled, which is why `submit` checks the rule
    // again.
    connect(m_email, &QLineEdit::returnPressed, this, &AuthGateView::submit);
    column->addWidget(m_email);

    m_passwordBlock = new QWidget(form);
    auto* password = new QVBoxLayout(m_passwordBlock);
    password->setContentsMargins(0, 0, 0, 0);
    password->setSpacing(12);
    m_password = new QLineEdit(m_passwordBlock);
    m_password->setObjectName(QStringLiteral("auth-password-field"));
    m_password->setEchoMode(QLineEdit::Password);
    connect(m_password, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.send(actions::UpdateAuthPassword{text}); });
    connect(m_password, &QLineEdit::returnPressed, this, &AuthGateView::submit);
    m_passwordHint = new QLabel(m_passwordBlock);
    m_passwordHint->setObjectName(QStringLiteral("auth-password-hint"));
    m_passwordHint->setFont(FormStyle::footnote());
    m_passwordHint->setWordWrap(true);
    password->addWidget(m_password);
    password->addWidget(m_passwordHint);
    column->addWidget(m_passwordBlock);

    m_consentBlock = new QWidget(form);
    auto* consent = new QVBoxLayout(m_consentBlock);
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(8);
    auto* consentRow = new QHBoxLayout;
    consentRow->setSpacing(6);
    m_consent = new FormCheckBox(m_consentBlock);
    m_consent->setObjectName(QStringLiteral("auth-consent-checkbox"));
    // Sends the click as an action, then sets the box to whatever the store now holds.
    connect(m_consent, &QCheckBox::toggled, this, [this](bool given) {
        m_store.send(actions::UpdateAuthConsent{given});
        // The box shows the state, whatever the reducer made of the click.
        const QSignalBlocker blocker(m_consent);
        m_consent->setChecked(m_store.state().authConsentGiven);
    });
    m_consentText = new QLabel(m_consentBlock);
    m_consentText->setObjectName(QStringLiteral("auth-consent-text"));
    m_consentText->setFont(FormStyle::footnote());
    m_consentText->setWordWrap(true);
    // The event filter lets a click on the consent sentence toggle the box.
    m_consentText->installEventFilter(this);
    consentRow->addWidget(m_consent, 0, Qt::AlignTop);
    consentRow->addWidget(m_consentText, 1);
    consent->addLayout(consentRow);
    m_privacyLink = new QPushButton(m_consentBlock);
    m_privacyLink->setObjectName(QStringLiteral("auth-privacy-link"));
    m_privacyLink->setFont(FormStyle::footnote(true));
    m_privacyLink->setCursor(Qt::PointingHandCursor);
    m_privacyLink->setFlat(true);
    // Opens through the injected callback, so tests can catch the address instead of launching a
    // browser.
    connect(m_privacyLink, &QPushButton::clicked, this, [this] { m_openURL(AuthGateTexts::privacyPolicyURL()); });
    consent->addWidget(m_privacyLink, 0, Qt::AlignLeft);
    column->addWidget(m_consentBlock);

    m_submit = new QPushButton(form);
    m_submit->setObjectName(QStringLiteral("auth-submit-button"));
    m_submit->setCursor(Qt::PointingHandCursor);
    connect(m_submit, &QPushButton::clicked, this, &AuthGateView::submit);
    column->addWidget(m_submit, 0, Qt::AlignLeft);
    return form;
}

QWidget* AuthGateView::progressRow(QWidget* parent, const char* objectName, WelcomeSpinner*& spinner, QLabel*& text)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(objectName));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Each progress row has a 14-pixel spinner, with a label taking the remaining width.
    spinner = new WelcomeSpinner(14, row);
    text = new QLabel(row);
    layout->addWidget(spinner);
    layout->addWidget(text, 1);
    return row;
}

void AuthGateView::submit()
{
    // Called both from the button and from Return in either field, so this check is the one that
    // always applies.
    if (AuthFormState::from(m_store.state()).canSubmit())
        m_store.send(actions::SignIn{});
}

void AuthGateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_context.theme().background.qColor());
}

bool AuthGateView::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the consent text toggles the box, and only while it is
    // enabled. The toggle goes through the box's `toggled` handler as if the box itself had been
    // clicked.
    if (watched == m_consentText && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_consent->isEnabled()) {
        m_consent->toggle();
        // Returning true consumes the release, so the label does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AuthGateView::showStatus(AuthStatus status)
{
    m_restoringRow->setVisible(status == AuthStatus::restoring);
    m_waitingPanel->setVisible(status == AuthStatus::awaitingLink);
    // The form stays visible while a request runs. With `sendingMagicLink`, for example, the form
    // and the sending row are both shown.
    m_form->setVisible(status != AuthStatus::restoring && status != AuthStatus::awaitingLink);
    m_sendingRow->setVisible(status == AuthStatus::sendingMagicLink);
    m_signingInRow->setVisible(status == AuthStatus::signingInWithPassword);
    // The message colour depends on whether the status is `failed`, so it is refreshed with every
    // status change.
    showMessage();
}

void AuthGateView::showMethod(AuthMethod method)
{
    const bool password = method == AuthMethod::password;
    m_passwordBlock->setVisible(password);
    // The password method shows the password field and hint and hides the consent block. The
    // magic-link method does the reverse.
    m_consentBlock->setVisible(!password);
    // Re-translating updates the submit label, which differs between the two methods.
    retranslate();
    showMethodButtons();
}

void AuthGateView::showMethodButtons()
{
    const AuthMethod selected = m_store.state().authMethod;
    m_magicLinkButton->setChecked(selected == AuthMethod::magicLink);
    m_passwordButton->setChecked(selected == AuthMethod::password);
}

void AuthGateView::showMessage()
{
    const State& state = m_store.state();
    // A missing or empty message hides the label.
    const bool shown = state.authMessage && !state.authMessage->isEmpty();
    m_message->setVisible(shown);
    m_message->setText(shown ? *state.authMessage : QString());
    // Failures are shown in red. Any other message uses the theme's secondary text colour.
    FormStyle::setTextColor(m_message, state.authStatus == AuthStatus::failed ? FormStyle::red()
                                                                               : m_context.theme().textSecondary.qColor());
}

void AuthGateView::retranslate()
{
    const AppLanguage l = m_context.language();
    m_title->setText(AuthGateTexts::title(l));
    m_tagline->setText(AuthGateTexts::tagline(l));
    m_restoringText->setText(AuthGateTexts::restoring(l));
    m_sendingText->setText(AuthGateTexts::sending(l));
    m_signingInText->setText(AuthGateTexts::signingIn(l));
    // The waiting text and the submit label also depend on the state, so they are rebuilt from it
    // here.
    m_waitingText->setText(L10n::awaitingMagicLink(l, m_store.state().authEmail));
    m_resendButton->setText(MnemonicText::literal(AuthGateTexts::resend(l)));
    m_otherEmailButton->setText(MnemonicText::literal(AuthGateTexts::useAnotherEmail(l)));
    m_methodLabel->setText(AuthGateTexts::methodLabel(l));
    m_magicLinkButton->setText(MnemonicText::literal(AuthGateTexts::magicLinkMethod(l)));
    m_passwordButton->setText(MnemonicText::literal(AuthGateTexts::passwordMethod(l)));
    m_email->setPlaceholderText(AuthGateTexts::emailPlaceholder(l));
    m_password->setPlaceholderText(AuthGateTexts::passwordPlaceholder(l));
    m_passwordHint->setText(AuthGateTexts::passwordHint(l));
    m_consentText->setText(AuthGateTexts::consent(l));
    m_privacyLink->setText(MnemonicText::literal(AuthGateTexts::privacyLink(l)));
    const bool password = m_store.state().authMethod == AuthMethod::password;
    m_submit->setText(MnemonicText::literal(password ? AuthGateTexts::submitPassword(l) : AuthGateTexts::submitMagicLink(l)));
}

void AuthGateView::restyle()
{
    const AppTheme& theme = m_context.theme();
    const QColor secondary = theme.textSecondary.qColor();
    update();
    FormStyle::setTextColor(m_title, theme.text.qColor());
    for (QLabel* label : {m_tagline, m_restoringText, m_sendingText, m_signingInText, m_waitingText, m_methodLabel,
                          m_passwordHint, m_consentText})
        FormStyle::setTextColor(label, secondary);
    for (WelcomeSpinner* spinner : {m_restoringSpinner, m_sendingSpinner, m_signingInSpinner})
        spinner->setColor(secondary);
    // The ID selector limits the background, border and radius to the panel frame, so its child
    // widgets do not take them on.
    m_panel->setStyleSheet(QStringLiteral("#auth-panel { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(theme.backgroundPanel.qColor().name(), theme.border.qColor().name()));
    FormStyle::prominent(m_resendButton, theme);
    FormStyle::bordered(m_otherEmailButton, theme);
    FormStyle::prominent(m_submit, theme);
    FormStyle::field(m_email, theme);
    FormStyle::field(m_password, theme);
    FormStyle::link(m_privacyLink, theme);

    for (QPushButton* button : {m_magicLinkButton, m_passwordButton})
        FormStyle::segment(button, theme, QStringLiteral("border-radius: 8px; padding: 5px 11px;"));
    m_consent->setTheme(theme);
    // The method buttons' checks and the message colour are set again after the buttons and labels
    // are restyled.
    showMethodButtons();
    showMessage();
}
