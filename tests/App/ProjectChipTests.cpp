// The composer's project chip: the folder badge and the Chat/Files switch.

#include "ComposerTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/ComposerElidedLabel.h"
#include "Chat/ProjectChip.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace project_chip_tests {

using namespace AppFeature::actions;

namespace {

// Each make() sets the workspace path in the recording state first, then builds a new chip on that
// state and replaces the previous one.
class ProjectChipTest : public ::testing::Test {
protected:
    ProjectChip& make(const QString& workspacePath)
    {
        recording.setState([&](AppFeature::State& s) { s.workspacePath = workspacePath; });
        chip = std::make_unique<ProjectChip>(recording.store, context);
        chip->show();
        return *chip;
    }
    QWidget* badge() const { return chip->findChild<QWidget*>(QStringLiteral("chat-project-folder-badge")); }
    // Finds a Chat/Files segment button by its object name.
    QPushButton* segment(const char* name) const { return chip->findChild<QPushButton*>(QString::fromLatin1(name)); }

    RecordingStore recording;
    UiContext context;
    std::unique_ptr<ProjectChip> chip;
};

} // namespace

// An empty path gives the localized no-folder label and no tooltip; a path gives its last folder
// name as the label, even with a trailing slash ("/Users/me/projects/shop/" still shows "shop"),
// while the tooltip keeps the path exactly as given.
TEST_F(ProjectChipTest, TheBadgeNamesTheFolderWithThePathAsItsTooltip)
{
    struct Case {
        QString path;
        AppLanguage language;
        QString label;
        QString tooltip;
    } cases[] = {
        {QString(), AppLanguage::en, QStringLiteral("No folder"), QString()},
        {QString(), AppLanguage::ru, QStringLiteral("Без папки"), QString()},
        {QStringLiteral("/Users/me/projects/shop"), AppLanguage::en, QStringLiteral("shop"),
         QStringLiteral("Local folder: /Users/me/projects/shop")},
        {QStringLiteral("/Users/me/projects/shop/"), AppLanguage::ru, QStringLiteral("shop"),
         QStringLiteral("Локальная папка: /Users/me/projects/shop/")},
    };
    for (const Case& c : cases) {
        // The language is set before the chip is built, so each case checks the labels the chip
        // starts with.
        context.setLanguage(c.language);
        make(c.path);
        EXPECT_EQ(chip->folderLabel(), c.label) << c.path.toStdString();
        EXPECT_EQ(badge()->toolTip(), c.tooltip) << c.path.toStdString();
        auto* icon = chip->findChild<QWidget*>(QStringLiteral("chat-project-folder-icon"));
        EXPECT_EQ(icon->property(IconRegistry::symbolProperty).toString(), QStringLiteral("folder"));
    }
}

TEST_F(ProjectChipTest, ALanguageChangeRelabelsBadgeTooltipAndSegments)
{
    make(QStringLiteral("/srv/app"));
    EXPECT_EQ(segment("chat-subtab-chat")->text(), QStringLiteral("Chat"));
    EXPECT_EQ(segment("chat-subtab-files")->text(), QStringLiteral("Files"));
    saveScreenshot(chip.get(), QStringLiteral("project-chip"));
    // Switching the language relabels the live chip's segments and tooltip without rebuilding it.
    context.setLanguage(AppLanguage::ru);
    EXPECT_EQ(segment("chat-subtab-chat")->text(), QStringLiteral("Чат"));
    EXPECT_EQ(segment("chat-subtab-files")->text(), QStringLiteral("Файлы"));
    EXPECT_EQ(badge()->toolTip(), QStringLiteral("Локальная папка: /srv/app"));

    // Clearing the path afterwards gives the Russian no-folder label, since the language change
    // still holds.
    recording.setState([](AppFeature::State& s) { s.workspacePath.clear(); });
    EXPECT_EQ(chip->folderLabel(), QStringLiteral("Без папки"));
}

// Clicking Files only sends SetActiveChatSubTab; the checked segment follows the state, not the
// click, and showing a new state sends nothing back.
TEST_F(ProjectChipTest, ThePickerSendsTheChoiceAndShowsOnlyWhatTheStateHolds)
{
    make(QStringLiteral("/srv/app"));
    EXPECT_TRUE(segment("chat-subtab-chat")->isChecked());
    QTest::mouseClick(segment("chat-subtab-files"), Qt::LeftButton);
    ASSERT_EQ(recording.sentOf<SetActiveChatSubTab>().size(), 1u);
    EXPECT_EQ(recording.sentOf<SetActiveChatSubTab>()[0].subTab, AppFeature::ChatSubTab::files);
    EXPECT_TRUE(segment("chat-subtab-chat")->isChecked()) << "the reducer has not taken it";
    EXPECT_FALSE(segment("chat-subtab-files")->isChecked());

    recording.setState([](AppFeature::State& s) { s.activeChatSubTab = AppFeature::ChatSubTab::files; });
    EXPECT_TRUE(segment("chat-subtab-files")->isChecked());
    EXPECT_FALSE(segment("chat-subtab-chat")->isChecked());
    EXPECT_EQ(recording.sentOf<SetActiveChatSubTab>().size(), 1u) << "showing the state sends nothing";
}

TEST_F(ProjectChipTest, ALongFolderNameIsShortenedInTheMiddle)
{
    const QString name = QStringLiteral("a-very-long-project-folder-name-that-will-not-fit-end");
    make(QStringLiteral("/srv/") + name);
    // At 260 pixels the name cannot fit; processEvents lets the new width lay out before the
    // displayed text is read.
    chip->setFixedWidth(260);
    QCoreApplication::processEvents();
    auto* label = chip->findChild<ComposerElidedLabel*>(QStringLiteral("chat-project-folder-name"));
    ASSERT_NE(label, nullptr);
    const QString shown = label->displayedText();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("end"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The shortened text is only for display: folderLabel still returns the full folder name.
    EXPECT_EQ(chip->folderLabel(), name);
    saveScreenshot(chip.get(), QStringLiteral("project-chip-long-name"));
}

} // namespace project_chip_tests
