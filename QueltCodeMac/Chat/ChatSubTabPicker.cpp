/*
 * Two checkable buttons form the segmented switch. A click goes through choose, which undoes Qt's
 * own toggle and sends the choice to the store; the store observer then calls showTab to check
 * whichever segment the state holds. m_shown remembers the last state-driven tab so a click can be
 * reverted before the state answers. Language and theme changes relabel and restyle both segments.
 */
#include "ChatSubTabPicker.h"

#include "ComposerStyle.h"
#include "ComposerTexts.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

ChatSubTabPicker::ChatSubTabPicker(AppStore& store, UiContext& context, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_chat(new QPushButton(this))
    , m_files(new QPushButton(this))
{
    setObjectName(QStringLiteral("chat-subtab-picker"));
    m_chat->setObjectName(QStringLiteral("chat-subtab-chat"));
    m_files->setObjectName(QStringLiteral("chat-subtab-files"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QPushButton* segment : {m_chat, m_files}) {
        segment->setCheckable(true);
        // Tab focus only, so clicking a segment does not move keyboard focus to it.
        segment->setFocusPolicy(Qt::TabFocus);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFont(ComposerStyle::caption());
        row->addWidget(segment);
    }
    setMaximumWidth(160);
    connect(m_chat, &QPushButton::clicked, this, [this] { choose(AppFeature::ChatSubTab::chat); });
    connect(m_files, &QPushButton::clicked, this, [this] { choose(AppFeature::ChatSubTab::files); });
    connect(&m_context, &UiContext::languageChanged, this, &ChatSubTabPicker::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &ChatSubTabPicker::restyle);
    retranslate();
    restyle();
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.activeChatSubTab; },
        [this](AppFeature::ChatSubTab tab) { showTab(tab); });
}

void ChatSubTabPicker::choose(AppFeature::ChatSubTab tab)
{
    // The click toggled the button; what shows is the state's choice.
    showTab(m_shown);
    // If the state keeps the old tab, the old segment simply stays checked. If the tab changes,
    // the observer checks the new one.
    m_store.send(AppFeature::actions::SetActiveChatSubTab{.subTab = tab});
}

void ChatSubTabPicker::showTab(AppFeature::ChatSubTab tab)
{
    m_shown = tab;
    // Signals are blocked so setChecked emits no toggled signals while the pair is brought in line
    // with the state.
    const QSignalBlocker blockChat(m_chat);
    const QSignalBlocker blockFiles(m_files);
    m_chat->setChecked(tab == AppFeature::ChatSubTab::chat);
    m_files->setChecked(tab == AppFeature::ChatSubTab::files);
}

void ChatSubTabPicker::retranslate()
{
    m_chat->setText(ComposerTexts::chatSegment(m_context.language()));
    m_files->setText(ComposerTexts::filesSegment(m_context.language()));
}

void ChatSubTabPicker::restyle()
{
    const AppTheme& theme = m_context.theme();
    // The arguments are: %1 text colour, %2 background at 60% opacity, %3 border, %4 checked text
    // and %5 checked background lightened by 40%. The chat segment drops its right border, so the
    // edge the two segments share is drawn once, by the files segment.
    const QString sheet = QStringLiteral(
        "QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 2px 12px; }"
        "QPushButton:checked { color: %4; background: %5; }"
        "QPushButton#chat-subtab-chat { border-top-left-radius: 5px; border-bottom-left-radius: 5px; border-right: none; }"
        "QPushButton#chat-subtab-files { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }");
    setStyleSheet(sheet.arg(theme.textSecondary.qColor().name(QColor::HexArgb),
                            theme.backgroundElement.withOpacity(0.6).qColor().name(QColor::HexArgb),
                            theme.border.qColor().name(QColor::HexArgb), theme.text.qColor().name(QColor::HexArgb),
                            theme.backgroundElement.qColor().lighter(140).name(QColor::HexArgb)));
}
