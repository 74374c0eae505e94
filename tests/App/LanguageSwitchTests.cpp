// A switch of the interface language reaches every text of every screen at once: what the window
// paints, and what it tells (labels, placeholders, tooltips, accessible names), with each screen
// shown while the language changes.

#include "Models/EngineFixtures.h"
#include "ShownText.h"
#include "ViewTestSupport.h"
#include "WidgetScreenshot.h"

#include "Async/Clock.h"
#include "Chat/ComposerChoosers.h"
#include "Chat/PastedDataStore.h"
#include "Models/Json.h"
#include "Models/OCMessage.h"
#include "Onboarding/TypewriterText.h"
#include "Shell/AppScreens.h"
#include "Shell/RootView.h"
#include "Theme/ThemeStyle.h"
#include "Theme/UiContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace language_switch_tests {

using namespace AppFeature;

namespace {

// Layouts done and the onboarding's typed introduction typed out: nothing moves any more.
void settle(QWidget* root)
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto typing = root->findChildren<TypewriterText*>();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(typing.begin(), typing.end(),
                               [](const TypewriterText* text) { return text->visibleCount() == text->characterCount(); });
        },
        60000));
    QCoreApplication::processEvents();
}

// The visible windows of `root`: itself and the windows it opened (the settings sheet).
QList<QWidget*> windowsOf(QWidget* root)
{
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        bool ours = false;
        for (QWidget* up = window; up && !ours; up = up->parentWidget())
            ours = up == root;
        if (ours && window->isVisible())
            windows << window;
    }
    return windows;
}

// Every text a person reads or a screen reader tells of the visible widgets of `root`'s windows,
// each as "<object name> <what>: <text>".
QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    const auto add = [&](const QWidget* widget, const char* what, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts << widget->objectName() + u' ' + QLatin1String(what) + QStringLiteral(": ") + shownText(text);
    };
    for (QWidget* window : windowsOf(root)) {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (const QWidget* widget : widgets) {
            if (!widget->isVisible())
                continue;
            if (widget->isWindow())
                add(widget, "window title", widget->windowTitle());
            add(widget, "tooltip", widget->toolTip());
            add(widget, "accessible name", widget->accessibleName());
            add(widget, "accessible description", widget->accessibleDescription());
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                add(widget, "text", label->text());
            if (const auto* typed = qobject_cast<const TypewriterText*>(widget))
                add(widget, "text", typed->text());
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                add(widget, "text", button->text());
            if (const auto* line = qobject_cast<const QLineEdit*>(widget))
                add(widget, "placeholder", line->placeholderText());
            if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
                add(widget, "placeholder", edit->placeholderText());
            if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
                add(widget, "placeholder", edit->placeholderText());
            if (const auto* box = qobject_cast<const QGroupBox*>(widget))
                add(widget, "title", box->title());
            if (const auto* combo = qobject_cast<const QComboBox*>(widget))
                for (int i = 0; i < combo->count(); ++i)
                    add(widget, "item", combo->itemText(i));
            if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
                for (int i = 0; i < tabs->count(); ++i)
                    add(widget, "tab", tabs->tabText(i));
            for (const QAction* action : widget->actions()) {
                add(widget, "action", action->text());
                add(widget, "action tooltip", action->toolTip() == action->text() ? QString() : action->toolTip());
            }
        }
    }
    texts.sort();
    return texts;
}

// Names that are written in their own language whatever the interface's: the language picker's.
bool ownLanguageName(const QString& shown)
{
    static const QStringList names{QStringLiteral("Русский")};
    const qsizetype colon = shown.indexOf(QStringLiteral(": "));
    return colon >= 0 && names.contains(shown.mid(colon + 2));
}

// The texts of `of` that are not in `in`.
QStringList missingFrom(const QStringList& of, const QStringList& in)
{
    QStringList missing;
    for (const QString& text : of)
        if (!in.contains(text))
            missing << text;
    return missing;
}

QStringList russianLeftovers(const QStringList& texts)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList found;
    for (const QString& text : texts)
        if (text.contains(cyrillic) && !ownLanguageName(text))
            found << text;
    return found;
}

// Two pictures of the same widgets: a gradient painted in parts differs from one painted whole by a
// shade or two along its seams; a text drawn over another differs by far more.
bool samePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    constexpr int shades = 8;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        if (std::equal(left, left + a.width(), right))
            continue;
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(left[x]) - qRed(right[x])) > shades || std::abs(qGreen(left[x]) - qGreen(right[x])) > shades
                || std::abs(qBlue(left[x]) - qBlue(right[x])) > shades)
                return false;
    }
    return true;
}

// The windows as they are on screen against the same windows painted afresh: a text that changed
// without a repaint still shows its old pixels on screen. The names of the windows that differ.
QStringList staleWindows(QWidget* root, const QString& savedAs = QString())
{
    QStringList stale;
    for (QWidget* window : windowsOf(root)) {
        if (!window->windowHandle())
            continue;
        const QImage onScreen =
            window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (samePicture(onScreen, fresh))
            continue;
        stale << window->objectName();
        if (!savedAs.isEmpty()) {
            onScreen.save(QStringLiteral(QUELT_SCREENSHOTS_DIR "/%1-%2-on-screen.png").arg(savedAs, window->objectName()));
            fresh.save(QStringLiteral(QUELT_SCREENSHOTS_DIR "/%1-%2-fresh.png").arg(savedAs, window->objectName()));
        }
    }
    return stale;
}

// The windows still showing old pixels once every pending repaint had its chance (a busy machine
// delivers them late); both pictures of each are saved for a person to look at.
QStringList staleWindowsAfterRepaints(QWidget* root, const QString& savedAs)
{
    if (QTest::qWaitFor([&] { return staleWindows(root).isEmpty(); }, 10000))
        return {};
    return staleWindows(root, savedAs);
}

OCSession chat(const QString& id, const QString& title, double created)
{
    OCSession session{id, title};
    session.time = OCTime{created, std::nullopt};
    session.directory = QStringLiteral("/tmp/lang-switch/shop");
    return session;
}

// The states that show each screen, in the order a new user meets them.
struct Screen {
    const char* name;
    std::function<void(State&)> set;
};

std::vector<Screen> screens()
{
    const auto main = [](State& s) {
        s.authStatus = AuthStatus::authenticated;
        s.hasCompletedOnboarding = true;
        s.sidecarReady = true;
        s.workspacePath = QStringLiteral("/tmp/lang-switch/shop");
        s.sessions = {chat(QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb"), QStringLiteral("Start the tour"), 2),
                      chat(QStringLiteral("ses_2"), QStringLiteral("Fix the header"), 1)};
    };
    const auto openChat = [main](State& s) {
        main(s);
        s.selection = Selection::chat(QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb"));
        s.messages = SharedList<OCMessage>(json::decode<std::vector<OCMessage>>(engineFixture("transcript.json")));
        OCPermissionRequest permission{QStringLiteral("per_1"), QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb"),
                                       QStringLiteral("bash"), {QStringLiteral("ls")},
                                       {{QStringLiteral("command"), QStringLiteral("ls")}}};
        s.pendingPrompts[QStringLiteral("ses_d8f38fd68ffeV1Khn1pp0Oc5cb")].permissions = {permission};
    };
    return {
        {"sign-in", [](State& s) { s.authStatus = AuthStatus::signedOut; }},
        {"onboarding",
         [](State& s) {
             s.authStatus = AuthStatus::authenticated;
             s.hasCompletedOnboarding = false;
         }},
        {"welcome", main},
        {"chat", openChat},
        {"files",
         [openChat](State& s) {
             openChat(s);
             s.activeChatSubTab = ChatSubTab::files;
         }},
        {"settings",
         [main](State& s) {
             main(s);
             s.showSettings = true;
         }},
    };
}

// The whole window on one screen in one language, with the real screens, nothing reaching outside.
struct Window {
    Window(const Screen& screen, AppLanguage language)
    {
        pastedData = std::make_shared<PastedDataStore>(pasted.filePath(QStringLiteral("pasted")));
        pastedData->open();
        recording.setState([&](State& s) {
            screen.set(s);
            s.language = language;
        });
        const ComposerChoosers noPanels{
            .chooseFiles = [](QWidget*, const QString&) { return QList<QUrl>(); },
            .chooseFolder = [](QWidget*, const QString&) { return std::optional<QString>(); },
        };
        RootViewEnvironment environment{
            .record = [](const QString&, const std::optional<QString>&) {},
            .pasteboard = Pasteboard{[](const QString&) {}},
            .presentDeletionAlert = [](QWidget*, const DeletionAlert&,
                                       std::function<void(DeletionAnswer)>) { return std::function<void()>([] {}); },
            .clock = clock.clock(),
        };
        view = std::make_unique<RootView>(recording.store, context, appScreens(noPanels, pastedData), environment);
        view->setObjectName(QStringLiteral("main-window"));
        view->resize(1200, 760);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle(view.get());
    }
    ~Window()
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir pasted;
    std::shared_ptr<PastedDataStore> pastedData;
    TestClock clock;
    UiContext context;
    RecordingStore recording;
    std::unique_ptr<RootView> view;
};

struct Switch {
    AppLanguage from;
    AppLanguage to;
    const char* name;
};

} // namespace

// Shown in one language, switched to the other: every text is the one a window opened in the new
// language shows, none is left in Russian after a switch to English, and nothing on screen still
// shows the old pixels.
TEST(LanguageSwitch, EveryTextOfEveryScreenFollowsAtOnce)
{
    const QPalette appPalette = QApplication::palette();
    QApplication::setPalette(ThemeStyle::palette(AppTheme::midnight()));
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a blinking caret would differ between two pictures
    for (const Screen& screen : screens())
        for (const Switch& change : {Switch{AppLanguage::ru, AppLanguage::en, "ru-to-en"},
                                     Switch{AppLanguage::en, AppLanguage::ru, "en-to-ru"}}) {
            SCOPED_TRACE(std::string(screen.name) + " " + change.name);
            QStringList expected;
            {
                Window fresh(screen, change.to);
                expected = shownTexts(fresh.view.get());
            }
            Window window(screen, change.from);
            const QStringList unsettled = staleWindowsAfterRepaints(window.view.get(), QStringLiteral("language-switch-before"));
            ASSERT_TRUE(unsettled.isEmpty()) << "the pictures differ before any switch: " << unsettled.join(u' ').toStdString();
            window.recording.setState([&](State& s) { s.language = change.to; });
            settle(window.view.get());

            const QStringList shown = shownTexts(window.view.get());
            const auto lines = [](const QStringList& texts) { return texts.join(u'\n').toStdString(); };
            if (change.to == AppLanguage::en) {
                EXPECT_TRUE(russianLeftovers(shown).isEmpty()) << "left in Russian:\n" << lines(russianLeftovers(shown));
            }
            EXPECT_TRUE(missingFrom(expected, shown).isEmpty()) << "not shown after the switch:\n"
                                                                << lines(missingFrom(expected, shown));
            EXPECT_TRUE(missingFrom(shown, expected).isEmpty()) << "shown only after the switch:\n"
                                                                << lines(missingFrom(shown, expected));
            const QString shot = QStringLiteral("language-switch-%1-%2").arg(QLatin1String(screen.name), QLatin1String(change.name));
            const QStringList stale = staleWindowsAfterRepaints(window.view.get(), shot);
            EXPECT_TRUE(stale.isEmpty()) << "still showing the old pixels: " << stale.join(u' ').toStdString();
            saveScreenshot(window.view.get(), shot);
        }
    QApplication::setCursorFlashTime(flashTime);
    QApplication::setPalette(appPalette);
}

} // namespace language_switch_tests
