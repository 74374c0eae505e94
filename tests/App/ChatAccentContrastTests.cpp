// Text on the accent in the chat screen's prompts and welcome screen, measured on the rendered
// pixels in every theme, under the application palette as the app sets it.

#include "ContrastTestSupport.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Chat/PermissionPrompt.h"
#include "Chat/QuestionPrompt.h"
#include "Chat/WelcomeScreen.h"
#include "Theme/AppTheme.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace chat_accent_contrast_tests {

namespace {

// A shell permission request with one pattern and a "command" entry in its metadata, so the prompt
// has a command to show above its buttons.
OCPermissionRequest shellPermission()
{
    return {QStringLiteral("per_1"), QStringLiteral("ses_1"), QStringLiteral("bash"), {QStringLiteral("git *")},
            {{QStringLiteral("command"), QStringLiteral("git status")}}};
}

// Several answers allowed, so picking one leaves the prompt up with its badge selected and
// "Submit" enabled.
OCQuestionRequest colourQuestion()
{
    OCQuestion question;
    question.question = QStringLiteral("Which colours?");
    question.header = QStringLiteral("Colours");
    question.options = {{QStringLiteral("Teal"), QStringLiteral("A calm one")},
                        {QStringLiteral("Amber"), QStringLiteral("A warm one")}};
    question.multiple = true;
    return {QStringLiteral("que_1"), QStringLiteral("ses_1"), {question}};
}

// The fill of a filled control, left of its text and clear of its rounded corners.
QColor fillOf(const QImage& image)
{
    // x = 3 stays left of the text, and half the height keeps clear of the top and bottom corners;
    // a 32-pixel-high button, for example, is sampled at row 16.
    return image.pixelColor(3, image.height() / 2);
}

} // namespace

TEST(ChatAccentContrast, TextOnTheAccentReadsInEveryTheme)
{
    // The palette the test started with, put back at the end, since setting it for each theme
    // changes it for the whole application.
    const QPalette appPalette = QApplication::palette();
    UiContext context;
    RecordingStore recording;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Replies and answers go nowhere, so both prompts stay up after a click.
    auto* permission = new PermissionPrompt(shellPermission(), [](OCPermissionReply) {}, context, &window);
    auto* question = new QuestionPrompt(colourQuestion(), [](const QuestionPrompt::Answers&) {}, context, &window);
    auto* welcome = new WelcomeScreen(recording.store, context, ComposerChoosers{}, &window);
    column->addWidget(permission);
    column->addWidget(question);
    column->addWidget(welcome, 1);
    window.resize(900, 1400);
    window.show();
    // The option is picked once, before the loop, and stays picked as the themes change, so every
    // theme is measured with the badge selected.
    QTest::mouseClick(question->findChild<QWidget*>(QStringLiteral("question-option-1")), Qt::LeftButton, {}, QPoint(8, 8));

    for (const AppTheme& theme : AppTheme::allThemes()) {
        SCOPED_TRACE(theme.id.toStdString());
        // Palette first, then the context's theme, then pending events, so the widgets are
        // restyled and repainted before they are captured.
        QApplication::setPalette(ThemeStyle::palette(theme));
        context.setTheme(theme);
        QCoreApplication::processEvents();
        const QColor accent = theme.accent.qColor();
        // The four controls drawn on the accent are looked up again in every theme.
        const struct {
            QWidget* widget;
            const char* what;
        } rows[] = {
            {permission->findChild<QPushButton*>(QStringLiteral("permission-always-button")), "Always Allow"},
            {question->findChild<QPushButton*>(QStringLiteral("question-next-button")), "Submit"},
            {question->findChild<QWidget*>(QStringLiteral("question-option-1"))->findChild<QWidget*>(
                 QStringLiteral("question-option-badge")),
             "the picked option's badge"},
            {welcome->findChild<QPushButton*>(QStringLiteral("welcome-open-folder-button")), "Open Folder"},
        };
        for (const auto& row : rows) {
            ASSERT_NE(row.widget, nullptr) << row.what;
            ASSERT_TRUE(row.widget->isVisible() && row.widget->isEnabled()) << row.what;
            const QImage shown = contrasttest::shown(&window, row.widget);
            // Colours are compared by name(), the #rrggbb string, so the sampled fill must be
            // exactly the accent.
            EXPECT_EQ(fillOf(shown).name(), accent.name()) << row.what;
            // The best contrast found against the accent inside the control must reach the text
            // minimum, so its text reads on that fill.
            EXPECT_GE(contrasttest::best(shown, accent, contrasttest::inside(shown)), ThemeContrast::textMinimum)
                << row.what;
        }
        // One screenshot per theme, named by the theme's id.
        saveScreenshot(&window, QStringLiteral("chat-accent-%1").arg(theme.id));
    }
    QApplication::setPalette(appPalette);
}

} // namespace chat_accent_contrast_tests
