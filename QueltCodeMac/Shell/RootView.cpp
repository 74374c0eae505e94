/*
 * Builds the window's content from the store's state and feeds the window's own inputs back as
 * actions. The constructor fills in missing screen factories, makes the page stack and the error
 * banner, then registers observers that pick the screen, the detail page, the sheet, the alert and
 * the banners. Screens are made lazily the first time the state asks for them and kept in the
 * stacks after that. The main page builds the split view, the share banner and the first detail
 * page on demand. The deletion alert is tracked with an ask counter, so an answer from an alert
 * that was already closed is dropped.
 */
#include "RootView.h"

#include "RootViewErrorBanner.h"
#include "RootViewSettingsSheet.h"
#include "RootViewShareBanner.h"
#include "RootViewTexts.h"
#include "Icons/IconRegistry.h"
#include "Sidebar/AppSidebar.h"
#include "Sidebar/SidebarHeader.h"
#include "Theme/UiContext.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AppFeature;

namespace {

// Sidebar widths in pixels: the column can be dragged between the minimum and the maximum and
// starts at the ideal width.
constexpr int sidebarMinimumWidth = 240;
constexpr int sidebarIdealWidth = 280;
constexpr int sidebarMaximumWidth = 360;
constexpr int bannerSideMargin = 24;
constexpr int errorBannerBottomMargin = 16;
constexpr int shareBannerTopMargin = 8;

// A factory the entry left empty gives the placeholder.
void fillMissing(RootViewScreens& screens)
{
    const RootViewScreens fallback = RootViewScreens::placeholders();
    // Generic over each factory's own type, so one lambda serves all six fields.
    const auto fill = [](auto& factory, const auto& placeholder) {
        if (!factory)
            factory = placeholder;
    };
    fill(screens.signIn, fallback.signIn);
    fill(screens.onboarding, fallback.onboarding);
    fill(screens.sidebar, fallback.sidebar);
    fill(screens.chat, fallback.chat);
    fill(screens.welcome, fallback.welcome);
    fill(screens.settings, fallback.settings);
}

// The pid only when a runtime descriptor exists; without one the result is empty, just as when the
// descriptor carries no pid.
std::optional<qint32> enginePid(const State& state)
{
    return state.runtimeDescriptor ? state.runtimeDescriptor->pid : std::nullopt;
}

} // namespace

// Sign-in comes before onboarding: an unauthenticated state shows sign-in even when onboarding is
// also pending.
RootView::Screen RootView::screenFor(const State& state)
{
    if (state.authStatus != AuthStatus::authenticated)
        return Screen::signIn;
    if (state.showsOnboarding())
        return Screen::onboarding;
    return Screen::main;
}

RootView::RootView(AppStore& store, UiContext& context, RootViewScreens screens, RootViewEnvironment environment,
                   QWidget* parent)
    : QWidget(parent), m_store(store), m_context(context), m_screens(std::move(screens)),
      m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("root-view"));
    // After this, every factory can be called without a null check.
    fillMissing(m_screens);

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_errorBanner = new RootViewErrorBanner(m_context, this);
    m_errorBanner->hide();
    connect(m_errorBanner, &RootViewErrorBanner::closeRequested, this,
            [this] { m_store.send(actions::ClearError{}); });

    // The platform's Delete command; text fields keep the key for themselves.
    auto* deleteCommand = new QAction(this);
    deleteCommand->setObjectName(QStringLiteral("delete-command"));
    deleteCommand->setShortcut(QKeySequence::Delete);
    deleteCommand->setShortcutContext(Qt::WindowShortcut);
    addAction(deleteCommand);
    connect(deleteCommand, &QAction::triggered, this, [this] { m_store.send(actions::RequestDeleteSelection{}); });

    // Only the move away from Active is sent; becoming active again sends nothing.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RootView::applicationStateChanged);
    connect(&m_context, &UiContext::themeChanged, this, &RootView::restyle);
    connect(&m_context, &UiContext::languageChanged, this, &RootView::retranslate);

    observeState();
}

RootView::~RootView()
{
    // What `task` started goes with the view.
    if (m_task)
        m_task->cancel();
    closeDeletionAlert();
}

void RootView::observeState()
{
    // The theme and the language first: every screen made below reads them.
    m_store.observe(this, [](const State& state) { return state.themeID; },
                    [this](const QString& id) { m_context.setTheme(AppTheme::forId(id)); });
    m_store.observe(this, [](const State& state) { return state.language; },
                    [this](AppLanguage language) { m_context.setLanguage(language); });

    // Observers run in the order they are registered here, so the screen is picked before the
    // selection and banner observers run.
    m_store.observe(this, &RootView::screenFor, [this](Screen screen) { showScreen(screen); });
    m_store.observe(this, [](const State& state) { return state.selection.has_value(); },
                    [this](bool chatSelected) {
                        // Before the main page exists there is no detail stack; mainPage reads the
                        // selection itself when it builds the page.
                        if (m_main)
                            showDetail(chatSelected);
                    });

    m_store.observe(this, &enginePid, [this, first = true](const std::optional<qint32>& pid) mutable {
        // The value the view starts with is not a change.
        if (std::exchange(first, false) || !pid)
            return;
        m_environment.record(QStringLiteral("sidecar-pid"), QString::number(*pid));
    });

    m_store.observe(this, [](const State& state) { return state.showSettings; },
                    [this](bool presented) { presentSettings(presented); });
    m_store.observe(this, [](const State& state) { return state.pendingDeletion; },
                    [this](const std::optional<PendingDeletionTarget>& target) {
                        if (!target)
                            closeDeletionAlert();
                        else if (!m_deletionAlertOpen)
                            askDeletion(*target);
                    });
    m_store.observe(this, [](const State& state) { return state.lastError; },
                    [this](const std::optional<QString>& message) { showError(message); });
    m_store.observe(this, [](const State& state) { return state.activeShareLink; },
                    [this](const std::optional<QString>& link) { showShareLink(link); });
}

void RootView::showScreen(Screen screen)
{
    // Existing pages stay in the stack, so returning to a screen reuses its widget and state.
    m_screen = screen;
    QWidget* page = nullptr;
    switch (screen) {
    case Screen::signIn:
        if (!m_signIn)
            m_pages->addWidget(m_signIn = m_screens.signIn(m_store, m_context, this));
        page = m_signIn;
        break;
    case Screen::onboarding:
        if (!m_onboarding)
            m_pages->addWidget(m_onboarding = m_screens.onboarding(m_store, m_context, this));
        page = m_onboarding;
        break;
    case Screen::main:
        page = mainPage();
        break;
    }
    m_pages->setCurrentWidget(page);
    // Pages added to the stack are stacked above earlier children, and the banner would otherwise
    // end up hidden behind a new page.
    m_errorBanner->raise();
}

QWidget* RootView::mainPage()
{
    if (m_main)
        return m_main;
    m_main = new QSplitter(Qt::Horizontal, this);
    m_main->setObjectName(QStringLiteral("root-split-view"));
    // With collapsing off, dragging the handle cannot squeeze either column to nothing.
    m_main->setChildrenCollapsible(false);
    m_main->setHandleWidth(1);

    m_sidebarColumn = new QWidget(m_main);
    m_sidebarColumn->setObjectName(QStringLiteral("sidebar-column"));
    m_sidebarColumn->setAttribute(Qt::WA_StyledBackground);
    m_sidebarColumn->setMinimumWidth(sidebarMinimumWidth);
    m_sidebarColumn->setMaximumWidth(sidebarMaximumWidth);
    auto* column = new QVBoxLayout(m_sidebarColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_settingsButton = new QToolButton(m_sidebarColumn);
    m_settingsButton->setObjectName(QStringLiteral("settings-button"));
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setCursor(Qt::PointingHandCursor);
    connect(m_settingsButton, &QToolButton::clicked, this,
            [this] { m_store.send(actions::SetSettingsPresented{.presented = true}); });
    m_sidebar = m_screens.sidebar(m_store, m_context, m_sidebarColumn);
    // The sidebar may be any widget; only an AppSidebar has a header that can take the settings
    // button.
    if (auto* sidebar = qobject_cast<AppSidebar*>(m_sidebar)) {
        // The sidebar's header is the column's: a title row of our own above it would be a second one.
        sidebar->header()->addTrailing(m_settingsButton);
    } else {
        // The fallback header row for another sidebar: its own title label and the settings button
        // on the right.
        auto* header = new QHBoxLayout;
        header->setContentsMargins(16, 10, 10, 6);
        m_sidebarTitle = new QLabel(m_sidebarColumn);
        m_sidebarTitle->setObjectName(QStringLiteral("sidebar-title"));
        QFont titleFont = m_sidebarTitle->font();
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
        titleFont.setWeight(QFont::DemiBold);
        m_sidebarTitle->setFont(titleFont);
        header->addWidget(m_sidebarTitle);
        header->addStretch();
        header->addWidget(m_settingsButton);
        column->addLayout(header);
    }
    column->addWidget(m_sidebar, 1);

    m_detail = new QWidget(m_main);
    m_detail->setObjectName(QStringLiteral("detail-column"));
    m_detail->setAttribute(Qt::WA_StyledBackground);
    m_detailPages = new QStackedLayout(m_detail);
    m_detailPages->setContentsMargins(0, 0, 0, 0);
    // The share banner is not in any layout, so it is repositioned from this filter whenever the
    // detail column resizes.
    m_detail->installEventFilter(this);
    m_shareBanner = new RootViewShareBanner(m_context, m_environment.pasteboard, m_environment.clock, m_detail);
    m_shareBanner->hide();
    connect(m_shareBanner, &RootViewShareBanner::closeRequested, this,
            [this] { m_store.send(actions::ClearShareLink{}); });

    m_main->addWidget(m_sidebarColumn);
    m_main->addWidget(m_detail);
    m_main->setStretchFactor(0, 0);
    m_main->setStretchFactor(1, 1);
    // The detail column gets the rest of the current width, but never less than the ideal width:
    // at 1000 px the sizes are {280, 720}, at 400 px {280, 280}.
    m_main->setSizes({sidebarIdealWidth, qMax(width() - sidebarIdealWidth, sidebarIdealWidth)});
    m_pages->addWidget(m_main);

    // Until now restyle and retranslate had nothing to style on the main page, so both are run
    // once here.
    restyle();
    retranslate();
    showDetail(m_store.state().selection.has_value());
    showShareLink(m_store.state().activeShareLink);
    return m_main;
}

void RootView::showDetail(bool chatSelected)
{
    // A reference to the member slot, so the widget made below is stored in the QPointer for later
    // calls.
    QPointer<QWidget>& slot = chatSelected ? m_chat : m_welcome;
    if (!slot) {
        slot = chatSelected ? m_screens.chat(m_store, m_context, m_detail) : m_screens.welcome(m_store, m_context, m_detail);
        m_detailPages->addWidget(slot);
    }
    m_detailPages->setCurrentWidget(slot);
    // A page added to the stack lands above the banner, so a visible banner is raised again.
    if (m_shareBanner && m_shareBanner->isVisible())
        m_shareBanner->raise();
}

void RootView::start()
{
    // `m_task` holds the running task, so a second call, such as a repeated paint schedule, sends
    // nothing.
    if (m_task)
        return;
    m_environment.record(QStringLiteral("ui-ready"), std::nullopt);
    m_task = m_store.send(actions::Task{});
}

void RootView::openLinks(const QList<QUrl>& links)
{
    for (const QUrl& link : links)
        m_store.send(actions::HandleIncomingURL{.url = link});
}

void RootView::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        m_store.send(actions::AppDidResignActive{});
}

void RootView::presentSettings(bool presented)
{
    if (!presented) {
        // The state closed it: nothing to tell the store.
        if (RootViewSettingsSheet* sheet = m_sheet.data()) {
            // Cleared before close(): closing emits `finished`, and the handler then sees a
            // different sheet and sends nothing back to the store.
            m_sheet = nullptr;
            sheet->close();
            sheet->deleteLater();
        }
        return;
    }
    if (m_sheet)
        return;
    auto* sheet = new RootViewSettingsSheet(m_context, this);
    m_sheet = sheet;
    // The settings content gets a close callback that may run after the sheet is gone; the
    // QPointer makes it do nothing then.
    const QPointer<RootViewSettingsSheet> guard(sheet);
    sheet->setContent(m_screens.settings(m_store, m_context, [guard] {
        if (guard)
            guard->reject();
    }, sheet));
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet that the state already closed, or one that has been replaced, must not report
        // `presented = false` a second time.
        if (m_sheet != sheet)
            return;
        m_sheet = nullptr;
        sheet->deleteLater();
        m_store.send(actions::SetSettingsPresented{.presented = false});
    });
    sheet->open();
}

void RootView::askDeletion(const PendingDeletionTarget& target)
{
    const DeletionAlert alert = DeletionAlert::asked(m_context.language(), target.title);
    // Each ask gets its own number; an answer is accepted only if it still matches the current
    // number and the alert is still open.
    const quint64 ask = ++m_deletionAsk;
    m_deletionAlertOpen = true;
    auto close = m_environment.presentDeletionAlert(this, alert, [guard = QPointer<RootView>(this), ask](DeletionAnswer answer) {
        if (!guard || guard->m_deletionAsk != ask || !guard->m_deletionAlertOpen)
            return;
        guard->m_deletionAlertOpen = false;
        guard->m_closeDeletionAlert = {};
        guard->deletionAnswered(answer);
    });
    // The presenter may answer before it returns, for example a recorder in tests; the answer has
    // then cleared the flag, and the closer it returns is not kept.
    if (m_deletionAlertOpen && m_deletionAsk == ask)
        m_closeDeletionAlert = std::move(close);
}

void RootView::closeDeletionAlert()
{
    m_deletionAlertOpen = false;
    // Moving the counter on makes any answer that comes later from this alert stale.
    ++m_deletionAsk;
    // Taken out before it is called, so a close that leads back here finds nothing left to run.
    if (auto close = std::exchange(m_closeDeletionAlert, {}))
        close();
}

void RootView::deletionAnswered(DeletionAnswer answer)
{
    // `dismissed` sends no answer of its own here.
    if (answer == DeletionAnswer::deleteChat)
        m_store.send(actions::ConfirmDeletion{});
    else if (answer == DeletionAnswer::cancel)
        m_store.send(actions::CancelDeletion{});
    // However it closed, the closed alert ends the request, after the button's own action.
    m_store.send(actions::CancelDeletion{});
}

void RootView::showError(const std::optional<QString>& message)
{
    if (!message) {
        m_errorBanner->hide();
        return;
    }
    m_errorBanner->setMessage(*message);
    placeErrorBanner();
    m_errorBanner->show();
    m_errorBanner->raise();
}

void RootView::showShareLink(const std::optional<QString>& link)
{
    // The banner is made together with the main page, and mainPage calls this itself once the
    // banner exists.
    if (!m_shareBanner)
        return; // made with the main page, which shows it then
    if (!link) {
        m_shareBanner->hideLink();
        m_shareBanner->hide();
        return;
    }
    m_shareBanner->showLink(*link);
    placeShareBanner();
    m_shareBanner->show();
    m_shareBanner->raise();
}

void RootView::placeErrorBanner()
{
    // Inset by 24 px on each side, never negative: in an 800 px wide view the banner is 752 px
    // wide at x = 24 and sits 16 px above the bottom edge.
    const int width = qMax(0, this->width() - 2 * bannerSideMargin);
    // The height for this width: a label's own size hint is taken at a width of its choosing, which
    // for a long message is far taller than the two lines it shows.
    const int height = m_errorBanner->heightForWidth(width);
    m_errorBanner->setGeometry(bannerSideMargin, this->height() - errorBannerBottomMargin - height, width, height);
}

void RootView::placeShareBanner()
{
    if (!m_shareBanner || !m_detail)
        return;
    const int width = qMax(0, m_detail->width() - 2 * bannerSideMargin);
    // Same side insets as the error banner, measured from the detail column, 8 px below its top,
    // at the banner's own preferred height.
    m_shareBanner->setGeometry(bannerSideMargin, shareBannerTopMargin, width, m_shareBanner->sizeHint().height());
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the error banner belongs to this widget; the share banner follows the detail column
    // through eventFilter.
    placeErrorBanner();
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_detail && event->type() == QEvent::Resize)
        placeShareBanner();
    return QWidget::eventFilter(watched, event);
}

void RootView::paintEvent(QPaintEvent*)
{
    // The theme's background under every screen, the sign-in screen's edges included.
    QPainter painter(this);
    painter.fillRect(rect(), m_context.theme().background.qColor());
    // On screen once the first frame is out: the start-up work begins after it, not before.
    if (!m_startScheduled) {
        m_startScheduled = true;
        // A zero-delay timer runs start after this paint has returned, and the flag keeps later
        // paints from scheduling it again.
        QTimer::singleShot(0, this, &RootView::start);
    }
}

void RootView::restyle()
{
    const AppTheme& theme = m_context.theme();
    // Before the main page exists only the background needs repainting.
    if (m_main) {
        m_sidebarColumn->setStyleSheet(QStringLiteral("#sidebar-column { background: %1; }").arg(theme.backgroundPanel.qColor().name()));
        m_detail->setStyleSheet(QStringLiteral("#detail-column { background: %1; }").arg(theme.background.qColor().name()));
        m_main->setStyleSheet(QStringLiteral("#root-split-view::handle { background: %1; }").arg(theme.border.qColor().name()));
        if (m_sidebarTitle)
            m_sidebarTitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme.text.qColor().name()));
        // The gear icon is redrawn in the new theme's secondary text colour at 18 px.
        IconRegistry::apply(m_settingsButton, QStringLiteral("gearshape"), theme.textSecondary.qColor(), 18);
    }
    update();
}

void RootView::retranslate()
{
    // The title label exists only in the fallback header; an AppSidebar shows its own title.
    if (m_sidebarTitle)
        m_sidebarTitle->setText(RootViewTexts::sidebarTitle(m_context.language()));
}
