/*
 * Checks the localized strings L10n builds for English and Russian, each case pairing an input
 * with its exact expected text in both languages. Permission titles translate only exact,
 * case-sensitive names and otherwise return the name unchanged. The sign-in notice inserts the
 * address untouched, and the deletion question trims the title and falls back to a default name.
 * The update menu item takes no language at all.
 */
#include "Support/L10n.h"

#include <gtest/gtest.h>

#include <vector>

namespace l10n_tests {

namespace {

// One permission name with the title expected in each language.
struct TitleCase {
    QString permission;
    QString english;
    QString russian;
};

TEST(L10n, PermissionTitlesMatchExactNamesOnly)
{
    // "Bash" and " read" show the match is case-sensitive and untrimmed; unknown and empty names
    // come back as given.
    const std::vector<TitleCase> cases{
        {QStringLiteral("bash"), QStringLiteral("Run command"), QStringLiteral("Запустить команду")},
        {QStringLiteral("write"), QStringLiteral("Create file"), QStringLiteral("Создать файл")},
        {QStringLiteral("edit"), QStringLiteral("Edit file"), QStringLiteral("Изменить файл")},
        {QStringLiteral("read"), QStringLiteral("Read file"), QStringLiteral("Прочитать файл")},
        {QStringLiteral("Bash"), QStringLiteral("Bash"), QStringLiteral("Bash")},
        {QStringLiteral(" read"), QStringLiteral(" read"), QStringLiteral(" read")},
        {QStringLiteral("webfetch"), QStringLiteral("webfetch"), QStringLiteral("webfetch")},
        {QString(), QString(), QString()},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(L10n::permissionTitle(AppLanguage::en, c.permission), c.english) << c.permission.toStdString();
        EXPECT_EQ(L10n::permissionTitle(AppLanguage::ru, c.permission), c.russian) << c.permission.toStdString();
    }
}

TEST(L10n, TheMagicLinkNoticeWrapsTheAddressAsGiven)
{
    EXPECT_EQ(L10n::awaitingMagicLink(AppLanguage::en, QStringLiteral("a@b.c")),
              QStringLiteral("We sent a sign-in link to a@b.c. Open it to finish signing in."));
    // The surrounding spaces are kept, giving double spaces around the address in the Russian
    // text.
    EXPECT_EQ(L10n::awaitingMagicLink(AppLanguage::ru, QStringLiteral(" a@b.c ")),
              QStringLiteral("Мы отправили ссылку для входа на  a@b.c . Откройте её, чтобы завершить вход."));
    // An empty address is still formatted, leaving nothing between "to" and the full stop.
    EXPECT_EQ(L10n::awaitingMagicLink(AppLanguage::en, QString()),
              QStringLiteral("We sent a sign-in link to . Open it to finish signing in."));
}

struct DeletionCase {
    std::optional<QString> title;
    QString english;
    QString russian;
};

TEST(L10n, TheDeletionQuestionQuotesTheTrimmedTitleOrNewChat)
{
    // A title made only of whitespace is treated like no title. English wraps the title in curly
    // double quotes and Russian in guillemets, and quotes inside the title are left as they are.
    const std::vector<DeletionCase> cases{
        {QStringLiteral("  Plan\n"), QStringLiteral("\u201CPlan\u201D will be permanently removed from this computer."),
         QStringLiteral("\u00ABPlan\u00BB будет безвозвратно удалён с этого компьютера.")},
        {std::nullopt, QStringLiteral("\u201CNew Chat\u201D will be permanently removed from this computer."),
         QStringLiteral("\u00AB\u041D\u043E\u0432\u044B\u0439 \u0447\u0430\u0442\u00BB будет безвозвратно удалён с этого компьютера.")},
        {QStringLiteral("   "), QStringLiteral("\u201CNew Chat\u201D will be permanently removed from this computer."),
         QStringLiteral("\u00ABНовый чат\u00BB будет безвозвратно удалён с этого компьютера.")},
        {QStringLiteral("a \u201Cquoted\u201D title"),
         QStringLiteral("\u201Ca \u201Cquoted\u201D title\u201D will be permanently removed from this computer."),
         QStringLiteral("\u00ABa \u201Cquoted\u201D title\u00BB будет безвозвратно удалён с этого компьютера.")},
    };
    for (const DeletionCase& c : cases) {
        EXPECT_EQ(L10n::deletionMessage(AppLanguage::en, c.title), c.english);
        EXPECT_EQ(L10n::deletionMessage(AppLanguage::ru, c.title), c.russian);
    }
}

TEST(L10n, MenuItemsFollowTheLanguageButUpdatesStayEnglish)
{
    EXPECT_EQ(L10n::settingsMenuItem(AppLanguage::en), QStringLiteral("Settings\u2026"));
    EXPECT_EQ(L10n::settingsMenuItem(AppLanguage::ru), QStringLiteral("Настройки\u2026"));
    // Takes no language, so the English text is returned whatever the app's language.
    EXPECT_EQ(L10n::checkForUpdatesMenuItem(), QStringLiteral("Check for Updates\u2026"));
}

} // namespace

} // namespace l10n_tests
