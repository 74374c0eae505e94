// The live keychain against a real Secret Service. The test scripts run it inside a private
// session bus with a throw-away gnome-keyring; it is skipped only where no session bus exists.
#include "Security/KeychainClientError.h"
#include "Security/ProviderKeySync.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>

namespace secret_service_keychain_tests {

namespace {

// Points HOME and the XDG folders at a temporary folder for the test's lifetime.
class TemporaryHome {
public:
    // Saves each variable as set or unset, then points HOME and the XDG folders into the temporary
    // folder. Anything that writes under home during the test then lands where filesContaining can
    // scan it.
    TemporaryHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            // std::nullopt marks a variable that was unset, so the destructor can unset it again
            // instead of setting it to empty.
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + "/.cache").toUtf8());
        qputenv("XDG_STATE_HOME", (m_dir.path() + "/.local/state").toUtf8());
    }
    // Restores every variable to its saved state. m_dir is a member, so the folder is removed only
    // after this body has run.
    ~TemporaryHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    QString path() const { return m_dir.path(); }

    // Files under the home folder whose bytes contain `needle`.
    QStringList filesContaining(const QByteArray& needle) const
    {
        QStringList hits;
        // Hidden and System are included so dot-folders such as .config and .local/share are
        // searched too.
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Files that cannot be opened are skipped without a hit.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                hits << file.fileName();
        }
        return hits;
    }

private:
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// Keeps whatever provider keys a developer's own keyring held and puts them back afterwards.
class PreservedProviderKeys {
public:
    // Takes a snapshot of every stored provider before the test writes anything. Absent items are
    // recorded as std::nullopt.
    explicit PreservedProviderKeys(KeychainClient client) : m_client(std::move(client))
    {
        for (const QString& provider : ProviderKeyLocalStore::storedProviders())
            m_items[provider] = m_client.loadData(ProviderKeyLocalStore::serviceName, provider);
    }
    // Writes back saved bytes and deletes items that were absent. This also removes items the test
    // created where none existed before.
    ~PreservedProviderKeys()
    {
        for (const auto& [provider, bytes] : m_items) {
            try {
                if (bytes)
                    m_client.saveData(*bytes, ProviderKeyLocalStore::serviceName, provider);
                else
                    m_client.deleteData(ProviderKeyLocalStore::serviceName, provider);
            } catch (const KeychainClientError&) {
            }
        }
    }

private:
    KeychainClient m_client;
    std::map<QString, std::optional<QByteArray>> m_items;
};

bool hasSessionBus()
{
    // Only checks that the address variable is non-empty, not that the bus answers.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

const char* keyringHint =
    "the Secret Service refused the write; it needs an unlocked default collection "
    "(scripts/ctest-with-keyring.sh starts one)";

} // namespace

TEST(SecretServiceKeychain, AProviderKeyLivesOnlyInTheKeyringAndSignOutRemovesIt)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no session bus";
    TemporaryHome home;
    // Built before any write, so its snapshot holds the items that were there beforehand. As the
    // later local it is destroyed before home.
    PreservedProviderKeys preserved(KeychainClient::live());

    // A fresh UUID makes the key unique, so neither the file scan nor the secret-tool lookup can
    // match a leftover value.
    const QString key = QStringLiteral("zai-") + QUuid::createUuid().toString(QUuid::Id128);
    const ProviderKeySync writer{ProviderKeyLocalStore{KeychainClient::live()}};
    try {
        // Two saves to one account check that the second replaces the first.
        writer.saveLocal("z-ai", QStringLiteral("an earlier key"));
        writer.saveLocal("z-ai", key);
    } catch (const KeychainClientError& error) {
        FAIL() << keyringHint << ": " << error.what();
    }

    // A separate store and client read the key back from the keyring, not from the writer.
    const ProviderKeySync reader{ProviderKeyLocalStore{KeychainClient::live()}};
    EXPECT_TRUE(reader.store.load("z-ai") == key) << "the second write replaced the first";
    EXPECT_TRUE(reader.hasLocalKey("z-ai"));
    EXPECT_TRUE(reader.loadAllLocal().zAi == key);

    // Another process reads the same item from the keyring.
    const QString secretTool = QStandardPaths::findExecutable("secret-tool");
    if (!secretTool.isEmpty()) {
        QProcess lookup;
        // Looks the item up by its service and account attributes from another process. This step
        // is skipped when secret-tool is not installed.
        lookup.start(secretTool, {"lookup", "service", ProviderKeyLocalStore::serviceName, "account", "z-ai"});
        // Allows the lookup at most 10000 ms.
        ASSERT_TRUE(lookup.waitForFinished(10000));
        EXPECT_TRUE(lookup.readAllStandardOutput() == key.toUtf8()) << "secret-tool did not find the key";
    }

    EXPECT_EQ(home.filesContaining(key.toUtf8()), QStringList()) << "the key reached a file under HOME";

    // An openai key is added so the sign-out sweep is shown to remove it as well as z-ai.
    writer.saveLocal("openai", QStringLiteral("onboarding-") + key);
    EXPECT_TRUE(reader.clearLocalCache());
    EXPECT_EQ(reader.store.load("z-ai"), std::nullopt);
    EXPECT_EQ(reader.store.load("openai"), std::nullopt);
    EXPECT_FALSE(reader.hasLocalKey("z-ai"));
}

TEST(SecretServiceKeychain, KeepsBytesExactlyAndDeletesAbsentItemsQuietly)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no session bus";
    const KeychainClient client = KeychainClient::live();
    const QString service = QStringLiteral("is.dorvane.code.tests");
    // A random account under a separate service never collides with provider items or earlier
    // runs.
    const QString account = QStringLiteral("bytes-") + QUuid::createUuid().toString(QUuid::Id128);

    // Loading or deleting an item that does not exist gives std::nullopt and no error.
    EXPECT_EQ(client.loadData(service, account), std::nullopt);
    EXPECT_NO_THROW(client.deleteData(service, account));

    // The 11 bytes include a zero byte and a line feed, so any text or C-string handling on the
    // way would change them.
    const QByteArray bytes("\xff\x00\xfe binary\n", 11);
    try {
        client.saveData(bytes, service, account);
    } catch (const KeychainClientError& error) {
        FAIL() << keyringHint << ": " << error.what();
    }
    EXPECT_EQ(client.loadData(service, account), bytes);
    EXPECT_EQ(client.loadData(service, account + "-other"), std::nullopt) << "accounts match exactly";

    // An empty value is stored as a present item, distinct from an absent one.
    client.saveData(QByteArray(""), service, account);
    EXPECT_EQ(client.loadData(service, account), QByteArray(""));

    client.deleteData(service, account);
    // Deleting the already deleted item again stays quiet.
    EXPECT_NO_THROW(client.deleteData(service, account));
    EXPECT_EQ(client.loadData(service, account), std::nullopt);
}

} // namespace secret_service_keychain_tests
