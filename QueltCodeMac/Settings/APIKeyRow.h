#pragma once

#include "Models/ProviderCatalog.h"
#include "Theme/AppTheme.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// One provider of the key settings: its name with the "stored" badge, where to get a key, a masked
// key field with Save (and Clear once a key is stored), and the row's last result. The row only
// shows what the section tells it; Save and Clear are signalled.
class APIKeyRow : public QWidget {
    Q_OBJECT
public:
    APIKeyRow(const ProviderCatalog::Provider& provider, QWidget* parent);

    const QString& providerID() const { return m_provider.id; }
    // The text typed into the key field.
    QString draft() const;
    void clearDraft();

    // stored: the keychain holds a key; busy: this row's save or clear runs; anyBusy: any row's does.
    void present(bool stored, bool busy, bool anyBusy, const std::optional<QString>& flash);
    void retranslate(AppLanguage language);
    void restyle(const AppTheme& theme);

Q_SIGNALS:
    void saveRequested(const QString& providerID);
    void clearRequested(const QString& providerID);

private:
    void updateSaveEnabled();

    ProviderCatalog::Provider m_provider;
    AppLanguage m_language = AppLanguage::en;
    bool m_stored = false;
    bool m_anyBusy = false;
    QLabel* m_name;
    QWidget* m_badge;
    QLabel* m_badgeIcon;
    QLabel* m_badgeText;
    QLabel* m_hint;
    QLineEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_clear;
    QLabel* m_flash;
};
