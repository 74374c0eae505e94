#pragma once

#include "Shell/AppStore.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class FormCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UiContext;
class WelcomeSpinner;

// The full-window sign-in screen, shown while the user is not signed in. Top to bottom: the logo,
// the title and tagline, and a panel holding, by sign-in status, the restoring row, the waiting
// panel after a magic link was sent ("Resend link", "Use another email"), or the form (method
// buttons "auth-method-magicLink" / "auth-method-password", e-mail, password with its hint or the
// privacy consent, submit); under it the sending or signing-in row and the reducer's message.
//
// It keeps nothing of its own: every field shows the state and sends one action per edit; submit
// (button or Return) sends `signIn` only when the form can submit at that moment.
class AuthGateView : public QWidget {
    Q_OBJECT
public:
    using OpenURL = std::function<void(const QUrl&)>;

    // `openURL` opens the privacy-policy page; the default hands it to the desktop's browser.
    AuthGateView(AppStore& store, UiContext& context, OpenURL openURL = {}, QWidget* parent = nullptr);

    // Sends `signIn` when the form can submit now; otherwise nothing.
    void submit();

protected:
    // The theme's background, so the screen stands on its own.
    void paintEvent(QPaintEvent* event) override;
    // A click on the consent sentence ticks its box, as on the platform.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPanel();
    QWidget* buildForm(QWidget* parent);
    QWidget* progressRow(QWidget* parent, const char* objectName, WelcomeSpinner*& spinner, QLabel*& text);
    void showStatus(AppFeature::AuthStatus status);
    void showMethod(AppFeature::AuthMethod method);
    void showMethodButtons();
    void showMessage();
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    OpenURL m_openURL;

    QLabel* m_title = nullptr;
    QLabel* m_tagline = nullptr;
    QWidget* m_panel = nullptr;

    QWidget* m_restoringRow = nullptr;
    WelcomeSpinner* m_restoringSpinner = nullptr;
    QLabel* m_restoringText = nullptr;

    QWidget* m_waitingPanel = nullptr;
    QLabel* m_waitingText = nullptr;
    QPushButton* m_resendButton = nullptr;
    QPushButton* m_otherEmailButton = nullptr;

    QWidget* m_form = nullptr;
    QLabel* m_methodLabel = nullptr;
    QPushButton* m_magicLinkButton = nullptr;
    QPushButton* m_passwordButton = nullptr;
    QLineEdit* m_email = nullptr;
    QWidget* m_passwordBlock = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_passwordHint = nullptr;
    QWidget* m_consentBlock = nullptr;
    FormCheckBox* m_consent = nullptr;
    QLabel* m_consentText = nullptr;
    QPushButton* m_privacyLink = nullptr;
    QPushButton* m_submit = nullptr;

    QWidget* m_sendingRow = nullptr;
    WelcomeSpinner* m_sendingSpinner = nullptr;
    QLabel* m_sendingText = nullptr;
    QWidget* m_signingInRow = nullptr;
    WelcomeSpinner* m_signingInSpinner = nullptr;
    QLabel* m_signingInText = nullptr;
    QLabel* m_message = nullptr;
};
