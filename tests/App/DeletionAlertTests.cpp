// The delete-chat question as the window asks it: its message reads on a few lines of sensible
// width, not in a narrow column.

#include "WidgetScreenshot.h"

#include "Shell/RootViewDeletionAlert.h"
#include "Support/L10n.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

TEST(DeletionAlert, TheMessageReadsOnAFewWideLinesInBothLanguages)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        SCOPED_TRACE(language == AppLanguage::ru ? "ru" : "en");
        QWidget window;
        window.resize(1200, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const DeletionAlert alert{QStringLiteral("Delete chat?"),
                                  L10n::deletionMessage(language, QStringLiteral("Rate limits for the public endpoints")),
                                  QStringLiteral("Cancel"), QStringLiteral("Delete")};
        const auto close = liveDeletionAlertPresenter()(&window, alert, [](DeletionAnswer) {});
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("delete-chat-alert"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        const QFontMetrics metrics(message->font());
        EXPECT_GE(message->width(), 40 * metrics.averageCharWidth());
        EXPECT_LE(message->height(), 3 * metrics.lineSpacing()) << message->text().toStdString();
        EXPECT_LE(box->width(), window.width());
        saveScreenshot(box, QStringLiteral("delete-chat-alert-%1").arg(language == AppLanguage::ru ? u"ru" : u"en"));
        close();
    }
}
