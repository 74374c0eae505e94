#pragma once

#include "SettingsSection.h"

#include "Security/ProviderKeySync.h"

#include <QMap>

#include <optional>
#include <vector>

class APIKeyRow;

// The keys of the engine's four providers, kept in this machine's keychain only. A row saves its
// trimmed draft or clears its key, one provider at a time, and each success sends
// `providerKeysChanged` so the engine restarts with the keys. What the section shows (stored
// flags, drafts, results) lives only while the settings sheet is open. Keys are never logged.
class APIKeysSection : public SettingsSection {
    Q_OBJECT
public:
    APIKeysSection(AppStore& store, UiContext& context, ProviderKeySync sync, QWidget* parent);

    // Reads which providers have a key; an unreadable one counts as none.
    void loadLocal();
    // Stores the provider's trimmed draft; a blank draft does nothing.
    void save(const QString& providerID);
    // Removes the provider's key; its draft stays.
    void clear(const QString& providerID);

private:
    void showRows();
    void retranslate() override;
    void restyle() override;

    ProviderKeySync m_sync;
    QLabel* m_introduction;
    std::vector<APIKeyRow*> m_rows;
    QMap<QString, bool> m_localStatus;
    std::optional<QString> m_busyProvider;
    QMap<QString, QString> m_flash;
};
