#pragma once

#include "SettingsEnvironment.h"
#include "SettingsSection.h"

#include "Async/CancellationToken.h"

#include <optional>

class QPushButton;

// Downloading the data archive (saved where the user chooses) and asking for the account's
// deletion (after two confirmations; a success signs out). Both call the cloud directly with the
// state's cloud context; progress and results show on one message line that lives while the sheet
// is open. Requests still running when the section goes away are aborted.
class DataPrivacySection : public SettingsSection {
    Q_OBJECT
public:
    DataPrivacySection(AppStore& store, UiContext& context, SettingsEnvironment environment, QWidget* parent);
    ~DataPrivacySection() override;

    // Both do nothing without a cloud context.
    void exportData();
    void deleteAccount();

    bool isExporting() const { return m_exporting; }
    bool isDeleting() const { return m_deleting; }

Q_SIGNALS:
    void deletingChanged(bool deleting);
    // An accepted deletion is about to send `signOut`.
    void signingOut();

private:
    void setDeleting(bool deleting);
    // Asks twice; a second yes starts the deletion.
    void askDeletion();
    void setFlash(const QString& text, bool isError);
    void showButtons();
    void retranslate() override;
    void restyle() override;

    SettingsEnvironment m_environment;
    CancellationToken m_requests;
    bool m_exporting = false;
    bool m_deleting = false;
    std::optional<QString> m_flash;
    bool m_flashIsError = false;

    QLabel* m_description;
    QPushButton* m_export;
    QPushButton* m_delete;
    QLabel* m_message;
};
