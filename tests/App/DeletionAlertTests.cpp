// The delete-chat question as the window asks it: all of it in the interface language, its message
// on a few lines of sensible width, not in a narrow column.

#include "WidgetScreenshot.h"

#include "Shell/RootViewDeletionAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace deletion_alert_tests {

// For each language the alert is presented over a shown 1200×760 window, and the test checks its
// title, message and button labels along with the message label's size.
TEST(DeletionAlert, AllOfItIsInTheLanguageAndTheMessageReadsOnAFewWideLines)
{
    struct Row {
        AppLanguage language;
        const char* name;
        QString title, message, cancel, remove;
    };
    const std::vector<Row> rows{
        {AppLanguage::en, "en", QStringLiteral("Delete chat?"),
         QStringLiteral("\u201CRate limits for the public endpoints\u201D will be permanently removed from this computer."),
         QStringLiteral("Cancel"), QStringLiteral("Delete")},
        {AppLanguage::ru, "ru", QStringLiteral("Удалить чат?"),
         QStringLiteral("\u00ABRate limits for the public endpoints\u00BB будет безвозвратно удалён с этого компьютера."),
         QStringLiteral("Отмена"), QStringLiteral("Удалить")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        window.resize(1200, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const DeletionAlert alert =
            DeletionAlert::asked(row.language, QStringLiteral("Rate limits for the public endpoints"));
        // The presenter returns a closer, called at the end of each row so the next row starts
        // without an open box.
        const auto close = liveDeletionAlertPresenter()(&window, alert, [](DeletionAnswer) {});
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("delete-chat-alert"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(box->text(), row.title);
        EXPECT_EQ(box->informativeText(), row.message);
        QStringList buttons;
        for (const QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Both lists are sorted because QMessageBox orders its buttons by platform.
        buttons.sort();
        QStringList expected{row.cancel, row.remove};
        expected.sort();
        EXPECT_EQ(buttons, expected);

        // The informative label is found by the object name QMessageBox gives it.
        auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        const QFontMetrics metrics(message->font());
        // At least forty average characters wide and no more than three lines tall: a narrow
        // column would break the message into many taller lines.
        EXPECT_GE(message->width(), 40 * metrics.averageCharWidth());
        EXPECT_LE(message->height(), 3 * metrics.lineSpacing()) << message->text().toStdString();
        EXPECT_LE(box->width(), window.width());
        saveScreenshot(box, QStringLiteral("delete-chat-alert-%1").arg(QLatin1String(row.name)));
        close();
    }
}

} // namespace deletion_alert_tests
