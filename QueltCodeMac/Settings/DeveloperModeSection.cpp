/*
 * Builds the developer-mode row: a title and an explanation stacked beside a check box, with a
 * note underneath. A click on the box, or a left click on either label, sends SetDeveloperMode to
 * the store, and the box is then reset from the state. An observer on state.developerMode keeps
 * the box and the note's visibility in step with the state. retranslate fills the texts for the
 * current language, and restyle recolours the labels and the box from the theme.
 */
#include "DeveloperModeSection.h"

#include "FormCheckBox.h"
#include "FormStyle.h"
#include "SettingsTexts.h"
#include "Theme/UiContext.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

DeveloperModeSection::DeveloperModeSection(AppStore& store, UiContext& context, QWidget* parent)
    : SettingsSection(store, context, "settings-developer-section", 8, parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    m_title = label("settings-developer-title", FormStyle::subheadline());
    m_explanation = label("settings-developer-explanation", FormStyle::caption(), true);
    words->addWidget(m_title);
    words->addWidget(m_explanation);
    m_toggle = new FormCheckBox(this);
    m_toggle->setObjectName(QStringLiteral("settings-developer-toggle"));
    row->addLayout(words, 1);
    row->addWidget(m_toggle, 0, Qt::AlignTop);
    column()->addLayout(row);
    m_note = label("settings-developer-note", FormStyle::caption(), true);
    column()->addWidget(m_note);
    // These two labels get this section as their event filter, so a left-button release on them
    // flips the switch in eventFilter.
    for (QLabel* text : {m_title, m_explanation})
        text->installEventFilter(this);
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        this->store().send(AppFeature::actions::SetDeveloperMode{on});
        // The switch shows the state, whatever the reducer made of the click.
        const QSignalBlocker blocker(m_toggle);
        // The blocker stops this setChecked from emitting toggled. Without it, a change refused by
        // the reducer would send a second SetDeveloperMode with the opposite value.
        m_toggle->setChecked(this->store().state().developerMode);
    });

    start();
    store.observe(this, [](const AppFeature::State& s) { return s.developerMode; }, [this](bool on) {
        // An update coming from the store must not loop back as a new action, so toggled is
        // blocked here too.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(on);
        // The note is visible only while developer mode is on.
        m_note->setVisible(on);
    });
}

bool DeveloperModeSection::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the title or the explanation is taken. Every other event, and
    // every other watched object, goes to the base filter.
    if ((watched == m_title || watched == m_explanation) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // toggle() emits toggled as a click on the box would, so the same send-and-reset path
        // runs. Returning true consumes the release.
        m_toggle->toggle();
        return true;
    }
    return SettingsSection::eventFilter(watched, event);
}

void DeveloperModeSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::developerGroup(l));
    m_title->setText(SettingsTexts::developerToggle(l));
    m_explanation->setText(SettingsTexts::developerExplanation(l));
    m_note->setText(SettingsTexts::developerNote(l));
}

void DeveloperModeSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    FormStyle::setTextColor(m_title, theme.text.qColor());
    FormStyle::setTextColor(m_explanation, theme.textSecondary.qColor());
    FormStyle::setTextColor(m_note, theme.textTertiary.qColor());
    m_toggle->setTheme(theme);
}
