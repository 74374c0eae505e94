/*
 * Builds a language picker of two checkable buttons and a two-column grid of theme tiles, then
 * observes the store's language and theme so the checked segment and the selected tile follow the
 * state. Clicks send SetLanguage or SetTheme and change nothing else locally; what the section
 * shows changes when an observed value does.
 */
#include "AppearanceSection.h"

#include "FormStyle.h"
#include "SettingsTexts.h"
#include "Support/MnemonicText.h"
#include "ThemeTile.h"
#include "Theme/UiContext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using AppFeature::State;
namespace actions = AppFeature::actions;

AppearanceSection::AppearanceSection(AppStore& store, UiContext& context, QWidget* parent)
    : SettingsSection(store, context, "settings-appearance-section", 12, parent)
{
    auto* languageColumn = new QVBoxLayout;
    languageColumn->setSpacing(8);
    m_languageLabel = label("settings-language-label", FormStyle::subheadline());
    languageColumn->addWidget(m_languageLabel);
    m_picker = new QWidget(this);
    m_picker->setObjectName(QStringLiteral("settings-language-picker"));
    auto* segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // The loop's order decides the styling: restyle rounds the left corners of the first segment
    // and the right corners of the second.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ru}) {
        auto* segment = new QPushButton(MnemonicText::literal(SettingsTexts::languageName(language)), m_picker);
        segment->setObjectName(QStringLiteral("settings-language-") + appLanguage::rawValue(language));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segments->addWidget(segment, 1);
        m_segments.emplace_back(language, segment);
        // A click on a checkable button toggles it before this runs, so the segments are first
        // reset to the store's current language, and the observer moves the check if the action
        // changes it. Without this, clicking the checked segment would uncheck it.
        connect(segment, &QPushButton::clicked, this, [this, language] {
            showLanguage(this->store().state().language);
            this->store().send(actions::SetLanguage{language});
        });
    }
    languageColumn->addWidget(m_picker);
    column()->addLayout(languageColumn);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const AppTheme& theme : AppTheme::allThemes()) {
        auto* tile = new ThemeTile(theme, this);
        // index / 2 gives the row and index % 2 the column; the fifth theme (index 4) lands in row
        // 2, column 0.
        grid->addWidget(tile, index / 2, index % 2);
        m_tiles.push_back(tile);
        connect(tile, &ThemeTile::clicked, this,
                [this, id = theme.id] { this->store().send(actions::SetTheme{id}); });
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column()->addLayout(grid);

    start();
    store.observe(this, [](const State& s) { return s.language; }, [this](AppLanguage l) { showLanguage(l); });
    store.observe(this, [](const State& s) { return s.themeID; }, [this](const QString& id) { showTheme(id); });
}

void AppearanceSection::showLanguage(AppLanguage language)
{
    for (const auto& [segmentLanguage, segment] : m_segments) {
        // The blocker keeps the toggled signal from firing for this programmatic change.
        const QSignalBlocker blocker(segment);
        segment->setChecked(segmentLanguage == language);
    }
}

void AppearanceSection::showTheme(const QString& themeID)
{
    // One tile is selected when themeID matches a tile's theme, none when it matches no theme.
    for (ThemeTile* tile : m_tiles)
        tile->setSelected(tile->tileTheme().id == themeID);
}

void AppearanceSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::appearanceGroup(l));
    m_languageLabel->setText(SettingsTexts::interfaceLanguage(l));
    m_picker->setAccessibleName(SettingsTexts::interfaceLanguage(l));
}

void AppearanceSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    FormStyle::setTextColor(m_languageLabel, theme.textSecondary.qColor());
    // Index 0 gets the left corner rounding and every later segment the right one, so the two
    // segments form one rounded control.
    for (std::size_t i = 0; i < m_segments.size(); ++i)
        FormStyle::segment(m_segments[i].second, theme,
                           i == 0 ? QStringLiteral("padding: 4px 10px; border-top-left-radius: 6px;"
                                                   " border-bottom-left-radius: 6px;")
                                  : QStringLiteral("padding: 4px 10px; border-top-right-radius: 6px;"
                                                   " border-bottom-right-radius: 6px;"));
    for (ThemeTile* tile : m_tiles)
        tile->setInk(theme.text.qColor(), theme.textSecondary.qColor());
}
