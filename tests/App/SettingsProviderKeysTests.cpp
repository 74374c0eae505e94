// The provider-key rows of the settings, over an in-memory keychain.

#include "SettingsTestSupport.h"
#include "WidgetScreenshot.h"

#include "Models/ProviderCatalog.h"
#include "Settings/APIKeysSection.h"
#include "Theme/UiContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace settings_provider_keys_tests {

using namespace AppFeature::actions;

namespace {

// The engine providers must list exactly the keychain's known providers, in the same order. Each
// hint must start with its signup host and an arrow, and each key page must use https. Lookup by
// id matches "z-ai" but finds nothing for "Z-AI".
TEST(ProviderCatalogTest, EngineProvidersAreTheKeychainsInOrderWithTheirHosts)
{
    QStringList ids;
    for (const ProviderCatalog::Provider& provider : ProviderCatalog::engineProviders()) {
        ids << provider.id;
        EXPECT_TRUE(provider.hint().startsWith(provider.signupHost + QStringLiteral(" \u2192 "))) << provider.id.toStdString();
        EXPECT_EQ(provider.keyPage.scheme(), QStringLiteral("https"));
    }
    EXPECT_EQ(ids, ProviderKeyLocalStore::knownProviders());
    EXPECT_EQ(ProviderCatalog::zAi().displayName, QStringLiteral("Z.ai"));
    EXPECT_EQ(ProviderCatalog::zAi().hint(), QStringLiteral("z.ai \u2192 API key"));
    EXPECT_EQ(ProviderCatalog::context7().hint(), QStringLiteral("context7.com \u2192 Dashboard"));
    EXPECT_EQ(ProviderCatalog::forID(QStringLiteral("openai"))->keyPage,
              QUrl(QStringLiteral("https://platform.openai.com/api-keys")));
    EXPECT_FALSE(ProviderCatalog::forID(QStringLiteral("Z-AI")));
}

// Builds the section over the recorder's in-memory provider-key store. Each helper finds one row
// widget by an object name made of a fixed prefix plus the provider id.
class ProviderKeysTest : public ::testing::Test {
protected:
    APIKeysSection& make()
    {
        section = std::make_unique<APIKeysSection>(recording.store, context, recorder.environment().providerKeys, nullptr);
        section->resize(420, section->sizeHint().height());
        section->show();
        return *section;
    }

    template <class W>
    W* find(const QString& name) const
    {
        return section->findChild<W*>(name);
    }
    QLineEdit* field(const QString& id) const { return find<QLineEdit>(QStringLiteral("settings-key-field-") + id); }
    QPushButton* save(const QString& id) const { return find<QPushButton>(QStringLiteral("settings-key-save-") + id); }
    QPushButton* clear(const QString& id) const { return find<QPushButton>(QStringLiteral("settings-key-clear-") + id); }
    QLabel* flash(const QString& id) const { return find<QLabel>(QStringLiteral("settings-key-flash-") + id); }
    bool stored(const QString& id) const
    {
        // A stored key is shown by this indicator's visibility rather than by the field's text.
        return find<QWidget>(QStringLiteral("settings-key-stored-") + id)->isVisible();
    }
    // Counts the ProviderKeysChanged actions the section has sent to the store.
    std::size_t changes() const { return recording.sentOf<ProviderKeysChanged>().size(); }

    const QString zai = QStringLiteral("z-ai");
    const QString exa = QStringLiteral("exa");
    settingstest::SettingsRecorder recorder;
    RecordingStore recording;
    UiContext context;
    std::unique_ptr<APIKeysSection> section;
};

TEST_F(ProviderKeysTest, RowsShowWhatTheKeychainHolds)
{
    // An empty string is saved before the section is built, so the rows read it at construction.
    recorder.environment().providerKeys.saveLocal(exa, QString());
    make();
    for (const ProviderCatalog::Provider& provider : ProviderCatalog::engineProviders()) {
        EXPECT_EQ(find<QLabel>(QStringLiteral("settings-key-name-") + provider.id)->text(), provider.displayName);
        EXPECT_EQ(find<QLabel>(QStringLiteral("settings-key-hint-") + provider.id)->text(), provider.hint());
        EXPECT_EQ(field(provider.id)->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(save(provider.id)->isEnabled());
    }
    EXPECT_TRUE(stored(exa)) << "an empty item is a stored key";
    EXPECT_EQ(field(exa)->placeholderText(), QStringLiteral("Replace…"));
    EXPECT_TRUE(clear(exa)->isVisible());
    EXPECT_FALSE(stored(zai));
    EXPECT_EQ(field(zai)->placeholderText(), QStringLiteral("Paste key"));
    EXPECT_FALSE(clear(zai)->isVisible());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("settings-api-keys-introduction"))->text().contains(QStringLiteral("Z.ai is required")));
}

TEST_F(ProviderKeysTest, SaveStoresTheTrimmedKeyAndRestartsTheEngineOnce)
{
    make();
    // Leading spaces and a trailing newline must be trimmed before storing, and the row's draft is
    // cleared once the save succeeds.
    field(zai)->setText(QStringLiteral("  zk-planted-123\n"));
    ASSERT_TRUE(save(zai)->isEnabled());
    section->adjustSize();
    saveScreenshot(section.get(), QStringLiteral("settings-api-keys-draft"));
    QTest::mouseClick(save(zai), Qt::LeftButton);

    EXPECT_EQ(recorder.storedKey(zai), QStringLiteral("zk-planted-123"));
    EXPECT_EQ(changes(), 1u);
    EXPECT_TRUE(stored(zai));
    EXPECT_TRUE(field(zai)->text().isEmpty());
    EXPECT_EQ(field(zai)->placeholderText(), QStringLiteral("Replace…"));
    EXPECT_TRUE(clear(zai)->isVisible());
    EXPECT_EQ(flash(zai)->text(), QStringLiteral("Saved. Restarting the local engine with the new key."));
    // Only the row that was acted on shows a message.
    EXPECT_FALSE(flash(exa)->isVisible());
    section->adjustSize();
    saveScreenshot(section.get(), QStringLiteral("settings-api-keys-saved"));
}

TEST_F(ProviderKeysTest, BlankDraftChangesNothing)
{
    make();
    // The save button follows the raw text, so it is enabled here, yet the click stores nothing,
    // sends no change, shows no message and keeps the spaces.
    field(exa)->setText(QStringLiteral("   "));
    EXPECT_TRUE(save(exa)->isEnabled());
    QTest::mouseClick(save(exa), Qt::LeftButton);
    EXPECT_FALSE(recorder.storedKey(exa));
    EXPECT_EQ(changes(), 0u);
    EXPECT_FALSE(flash(exa)->isVisible());
    EXPECT_EQ(field(exa)->text(), QStringLiteral("   "));
}

TEST_F(ProviderKeysTest, ClearKeepsTheDraft)
{
    recorder.environment().providerKeys.saveLocal(exa, QStringLiteral("old"));
    make();
    field(exa)->setText(QStringLiteral("half-typed"));
    // Clearing removes the stored key and sends one change, but leaves the half-typed draft in the
    // field.
    QTest::mouseClick(clear(exa), Qt::LeftButton);
    EXPECT_FALSE(recorder.storedKey(exa));
    EXPECT_EQ(changes(), 1u);
    EXPECT_FALSE(stored(exa));
    EXPECT_FALSE(clear(exa)->isVisible());
    EXPECT_EQ(field(exa)->placeholderText(), QStringLiteral("Paste key"));
    EXPECT_EQ(field(exa)->text(), QStringLiteral("half-typed"));
    EXPECT_EQ(flash(exa)->text(), QStringLiteral("Cleared."));
}

TEST_F(ProviderKeysTest, KeychainRefusalShowsOnTheRowOnly)
{
    recorder.environment().providerKeys.saveLocal(exa, QStringLiteral("old"));
    context.setLanguage(AppLanguage::ru);
    make();
    // Set after make(), so the exa key saved above succeeded; writes from this point on fail with
    // this code.
    recorder.failWrites = -25299;
    field(zai)->setText(QStringLiteral("zk-new"));
    QTest::mouseClick(save(zai), Qt::LeftButton);
    // The error detail after the Russian prefix stays in English.
    EXPECT_TRUE(flash(zai)->text().startsWith(QStringLiteral("Не сохранено: Keychain operation failed"))) << flash(zai)->text().toStdString();
    EXPECT_EQ(field(zai)->text(), QStringLiteral("zk-new"));
    EXPECT_FALSE(stored(zai));

    QTest::mouseClick(clear(exa), Qt::LeftButton);
    EXPECT_TRUE(flash(exa)->text().startsWith(QStringLiteral("Не удалено: ")));
    // A refused clear leaves the key shown as stored, and neither failed operation sends a change.
    EXPECT_TRUE(stored(exa));
    EXPECT_EQ(changes(), 0u);
    EXPECT_EQ(save(zai)->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(clear(exa)->text(), QStringLiteral("Удалить"));
    EXPECT_EQ(field(zai)->placeholderText(), QStringLiteral("Вставить ключ"));
    section->adjustSize();
    saveScreenshot(section.get(), QStringLiteral("settings-api-keys-failed-ru"));
}

} // namespace

} // namespace settings_provider_keys_tests
