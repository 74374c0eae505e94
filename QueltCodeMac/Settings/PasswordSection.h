#pragma once

#include "SettingsEnvironment.h"
#include "SettingsSection.h"

class QLineEdit;
class QPushButton;
class WelcomeSpinner;

// The optional password: the current-password field when one is set, the new and confirm fields,
// "Create password" / "Change password", "Remove password" (after a confirmation) when one is set,
// the saving row and the reducer's message. The fields show the drafts in the state.
class PasswordSection : public SettingsSection {
    Q_OBJECT
public:
    PasswordSection(AppStore& store, UiContext& context, SettingsEnvironment::Confirm confirm, QWidget* parent);

private:
    QLineEdit* secureField(const char* objectName);
    void askRemoval();
    void showForm();
    void retranslate() override;
    void restyle() override;

    SettingsEnvironment::Confirm m_confirm;
    QLabel* m_explanation;
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_confirmField;
    QPushButton* m_save;
    QPushButton* m_remove;
    QWidget* m_savingRow;
    WelcomeSpinner* m_spinner;
    QLabel* m_savingText;
    QLabel* m_message;
};
