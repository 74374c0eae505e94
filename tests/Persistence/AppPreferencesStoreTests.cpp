#include "Persistence/AppPreferencesStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace app_preferences_store_tests {

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath("preferences.ini");
    AppPreferencesStore store = AppPreferencesStore::iniFile(path);

    QSettings raw() const { return QSettings(path, QSettings::IniFormat); }
};

} // namespace

TEST(AppPreferencesStore, AFreshInstallationReadsTheDefaults)
{
    Fixture f;
    EXPECT_EQ(f.store.loadLanguage(), AppLanguage::ru);
    EXPECT_EQ(f.store.loadWorkspacePath(), std::nullopt);
    EXPECT_EQ(f.store.loadRecentWorkspaces(), QStringList());
    EXPECT_EQ(f.store.loadPermissionMode(), std::nullopt);
    EXPECT_FALSE(f.store.loadOnboardingCompleted());
    EXPECT_FALSE(f.store.loadDeveloperMode());
    EXPECT_EQ(f.store.loadRecentLocalDirectories(), QStringList());
    EXPECT_FALSE(QFile::exists(f.path)) << "loading writes nothing";
}

TEST(AppPreferencesStore, EveryPreferenceSurvivesARestart)
{
    Fixture f;
    // Paths a user may really have, including the characters settings files treat specially.
    const QStringList recent{"/home/me/Проекты/Сайт", "/tmp/a,b", "/tmp/\"quoted\" ; semi", "/tmp/@Invalid()", " /tmp/pad ",
                             "C:\\back\\slash", ""};
    f.store.saveLanguage(AppLanguage::en);
    f.store.saveWorkspacePath("/home/me/Проекты/Сайт, v2");
    f.store.saveRecentWorkspaces(recent);
    f.store.savePermissionMode("autopilot");
    f.store.saveOnboardingCompleted(true);
    f.store.saveDeveloperMode(true);
    f.store.saveRecentLocalDirectories({"/tmp/only,one"});

    const AppPreferencesStore reopened = AppPreferencesStore::iniFile(f.path);
    EXPECT_EQ(reopened.loadLanguage(), AppLanguage::en);
    EXPECT_EQ(reopened.loadWorkspacePath(), QStringLiteral("/home/me/Проекты/Сайт, v2"));
    EXPECT_EQ(reopened.loadRecentWorkspaces(), recent);
    EXPECT_EQ(reopened.loadPermissionMode(), QStringLiteral("autopilot"));
    EXPECT_TRUE(reopened.loadOnboardingCompleted());
    EXPECT_TRUE(reopened.loadDeveloperMode());
    EXPECT_EQ(reopened.loadRecentLocalDirectories(), QStringList{"/tmp/only,one"});

    EXPECT_EQ(f.raw().value("quelt.preferences.language").toString(), QStringLiteral("en"));
    EXPECT_EQ(f.raw().value("quelt.preferences.permission_mode").toString(), QStringLiteral("autopilot"));
}

TEST(AppPreferencesStore, OverwritesAndEmptyValuesReadBackAsWritten)
{
    Fixture f;
    f.store.saveOnboardingCompleted(true);
    f.store.saveOnboardingCompleted(false);
    EXPECT_FALSE(f.store.loadOnboardingCompleted());

    f.store.saveRecentWorkspaces({"/a", "/b"});
    f.store.saveRecentWorkspaces({});
    EXPECT_EQ(f.store.loadRecentWorkspaces(), QStringList());
    EXPECT_TRUE(f.raw().contains("quelt.preferences.recent_workspaces")) << "an empty list is stored, not removed";

    f.store.saveRecentLocalDirectories({""});
    EXPECT_EQ(f.store.loadRecentLocalDirectories(), QStringList{""});

    f.store.saveWorkspacePath("/a");
    f.store.saveWorkspacePath("");
    EXPECT_EQ(f.store.loadWorkspacePath(), QString("")) << "the empty text is how a folder is forgotten";
}

TEST(AppPreferencesStore, OnlyExactlyEnIsEnglish)
{
    Fixture f;
    const struct {
        QVariant stored;
        AppLanguage expected;
    } cases[] = {
        {"en", AppLanguage::en}, {"ru", AppLanguage::ru}, {"EN", AppLanguage::ru}, {"En", AppLanguage::ru},
        {" en", AppLanguage::ru}, {"de", AppLanguage::ru}, {"", AppLanguage::ru}, {QStringList{"en", "ru"}, AppLanguage::ru},
    };
    for (const auto& c : cases) {
        f.raw().setValue("quelt.preferences.language", c.stored);
        EXPECT_EQ(f.store.loadLanguage(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(AppPreferencesStore, ValuesOfAnotherTypeReadAsTheDefault)
{
    Fixture f;
    {
        QSettings raw = f.raw();
        raw.setValue("quelt.preferences.workspace_path", QStringList{"/a", "/b"});
        raw.setValue("quelt.preferences.developer_mode", "not a flag");
        raw.setValue("quelt.preferences.onboarding_completed", 1);
    }
    EXPECT_EQ(f.store.loadWorkspacePath(), std::nullopt);
    EXPECT_FALSE(f.store.loadDeveloperMode());
    EXPECT_TRUE(f.store.loadOnboardingCompleted());
}

TEST(AppPreferencesStore, TheLiveStoreUsesTheApplicationsOwnSettings)
{
    QTemporaryDir dir;
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName("QueltTests");
    QCoreApplication::setApplicationName("QueltCode");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    const AppPreferencesStore live = AppPreferencesStore::live();
    live.saveLanguage(AppLanguage::en);
    live.saveRecentWorkspaces({"/x"});
    EXPECT_EQ(AppPreferencesStore::live().loadLanguage(), AppLanguage::en);
    EXPECT_EQ(AppPreferencesStore::live().loadRecentWorkspaces(), QStringList{"/x"});
    EXPECT_EQ(QSettings().value("quelt.preferences.language").toString(), QStringLiteral("en"));
    EXPECT_TRUE(QSettings().fileName().startsWith(dir.path()));

    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}

} // namespace app_preferences_store_tests
