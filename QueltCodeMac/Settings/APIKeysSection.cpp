/*
 * Lists one APIKeyRow per engine provider and keeps, for this section's lifetime, which providers
 * hold a key, which one is busy and each row's last result. A row's signal runs save or clear
 * synchronously through the ProviderKeySync. showRows then pushes the whole state to every row,
 * once as the work starts and once as it ends. Each success sends ProviderKeysChanged to the
 * store.
 */
#include "APIKeysSection.h"

#include "APIKeyRow.h"
#include "FormStyle.h"
#include "SettingsTexts.h"
#include "Theme/UiContext.h"

#include "Async/DescribedError.h"
#include "Models/ProviderCatalog.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

APIKeysSection::APIKeysSection(AppStore& store, UiContext& context, ProviderKeySync sync, QWidget* parent)
    : SettingsSection(store, context, "settings-api-keys-section", 12, parent), m_sync(std::move(sync))
{
    m_introduction = label("settings-api-keys-introduction", FormStyle::footnote(), true);
    column()->addWidget(m_introduction);
    for (const ProviderCatalog::Provider& provider : ProviderCatalog::engineProviders()) {
        auto* row = new APIKeyRow(provider, this);
        column()->addWidget(row);
        m_rows.push_back(row);
        connect(row, &APIKeyRow::saveRequested, this, &APIKeysSection::save);
        connect(row, &APIKeyRow::clearRequested, this, &APIKeysSection::clear);
    }
    start();
    loadLocal();
}

void APIKeysSection::loadLocal()
{
    for (const ProviderCatalog::Provider& provider : ProviderCatalog::engineProviders()) {
        bool stored = false;
        // Any exception from the keychain read counts as no key, so one unreadable provider does
        // not keep the others from loading.
        try {
            stored = m_sync.store.load(provider.id).has_value();
        } catch (...) {
            stored = false;
        }
        m_localStatus[provider.id] = stored;
    }
    showRows();
}

void APIKeysSection::save(const QString& providerID)
{
    auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](APIKeyRow* r) { return r->providerID() == providerID; });
    // Ignored while any provider is busy, which keeps saves and clears to one at a time, and for
    // an id that has no row.
    if (row == m_rows.end() || m_busyProvider)
        return;
    const QString key = (*row)->draft().trimmed();
    if (key.isEmpty())
        return;
    // The rows are presented with this provider busy before the work runs, so every row's Save and
    // Clear are disabled during it.
    m_busyProvider = providerID;
    showRows();
    try {
        // Only if saveLocal returns are the stored flag set, the draft cleared and the store told.
        // If it throws, the draft stays and the flash holds the localized failure text followed by
        // the described error.
        m_sync.saveLocal(providerID, key);
        m_localStatus[providerID] = true;
        (*row)->clearDraft();
        store().send(AppFeature::actions::ProviderKeysChanged{});
        m_flash[providerID] = SettingsTexts::keySaved(language());
    } catch (...) {
        m_flash[providerID] = SettingsTexts::keySaveFailed(language()) + describeFailure(std::current_exception());
    }
    m_busyProvider.reset();
    showRows();
}

void APIKeysSection::clear(const QString& providerID)
{
    // No row lookup here: the id is used as given, and the row's draft is left as typed.
    if (m_busyProvider)
        return;
    m_busyProvider = providerID;
    showRows();
    try {
        m_sync.clearLocal(providerID);
        m_localStatus[providerID] = false;
        store().send(AppFeature::actions::ProviderKeysChanged{});
        m_flash[providerID] = SettingsTexts::keyCleared(language());
    } catch (...) {
        m_flash[providerID] = SettingsTexts::keyClearFailed(language()) + describeFailure(std::current_exception());
    }
    m_busyProvider.reset();
    showRows();
}

void APIKeysSection::showRows()
{
    for (APIKeyRow* row : m_rows) {
        const QString& id = row->providerID();
        // A provider with no entry gets no result line; an entry shows on every showRows until
        // that provider's next save or clear replaces it.
        const auto flash = m_flash.contains(id) ? std::optional<QString>(m_flash.value(id)) : std::nullopt;
        // A provider missing from m_localStatus reads as not stored.
        row->present(m_localStatus.value(id, false), m_busyProvider == id, m_busyProvider.has_value(), flash);
    }
}

void APIKeysSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::keysGroup(l));
    m_introduction->setText(SettingsTexts::keysIntroduction(l, ProviderCatalog::zAi().displayName));
    for (APIKeyRow* row : m_rows)
        row->retranslate(l);
}

void APIKeysSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    FormStyle::setTextColor(m_introduction, theme.textSecondary.qColor());
    for (APIKeyRow* row : m_rows)
        row->restyle(theme);
}
