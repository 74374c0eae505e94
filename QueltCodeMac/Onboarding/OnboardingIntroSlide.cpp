/*
 * Builds the heading, the section cards and the footnote once, then follows UiContext: a language
 * change sets new texts and a theme change recolors. retranslate always ends with restyle. restyle
 * reads the sections again to get their icon names, so both methods rely on introSections keeping
 * the order of the cards made here. Both loops stop at the shorter of the stored cards and the
 * current sections.
 */
#include "OnboardingIntroSlide.h"

#include "Icons/IconRegistry.h"
#include "OnboardingBox.h"
#include "OnboardingCopybook.h"
#include "OnboardingStyle.h"
#include "Theme/UiContext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A wrapping label whose text cannot be selected or clicked.
QLabel* wrapping(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

OnboardingIntroSlide::OnboardingIntroSlide(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("onboarding-intro-slide"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(12);
    m_heading = wrapping(OnboardingStyle::font(38, QFont::DemiBold), this);
    m_heading->setObjectName(QStringLiteral("onboarding-intro-heading"));
    m_subheading = wrapping(OnboardingStyle::title3(), this);
    m_subheading->setObjectName(QStringLiteral("onboarding-intro-subheading"));
    heading->addWidget(m_heading);
    heading->addWidget(m_subheading);
    column->addLayout(heading);

    // Three equal columns whatever the number of sections; a single card takes the first.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(16);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    // The list is read in the language current at construction, and its length fixes the number of
    // cards for the life of the slide.
    const auto sections = OnboardingCopybook::introSections(m_context.language());
    for (int i = 0; i < int(sections.size()); ++i) {
        auto* box = new OnboardingBox(22, this);
        box->setObjectName(QStringLiteral("onboarding-intro-section-%1").arg(i));
        box->setMinimumHeight(190);
        box->setMinimumWidth(10);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(14);
        // The icon label does not wrap; the title and body wrap inside the box.
        SectionCard card{box, new QLabel(box), wrapping(OnboardingStyle::headline(), box),
                         wrapping(OnboardingStyle::callout(), box)};
        stack->addWidget(card.icon);
        stack->addWidget(card.title);
        stack->addWidget(card.body);
        stack->addStretch(1);
        // Row and column come from the index: with three columns, section 4 lands at row 1, column
        // 1.
        grid->addWidget(box, i / columns, i % columns);
        m_sections.append(card);
    }
    // Empty cells keep their share of the row.
    for (int i = int(sections.size()); i % columns != 0 || i < columns; ++i) {
        auto* filler = new QWidget(this);
        filler->setMinimumWidth(10);
        grid->addWidget(filler, i / columns, i % columns);
    }
    grid->setHorizontalSpacing(8);
    column->addLayout(grid);

    auto* footnote = new QHBoxLayout;
    footnote->setSpacing(6);
    m_footnoteIcon = new QLabel(this);
    m_footnote = wrapping(OnboardingStyle::subheadline(), this);
    m_footnote->setObjectName(QStringLiteral("onboarding-intro-footnote"));
    footnote->addWidget(m_footnoteIcon, 0, Qt::AlignTop);
    footnote->addWidget(m_footnote, 1);
    column->addLayout(footnote);
    column->addStretch(1);

    // Connected before the first retranslate and restyle, so later language and theme changes keep
    // the slide current.
    connect(&m_context, &UiContext::languageChanged, this, &OnboardingIntroSlide::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &OnboardingIntroSlide::restyle);
    retranslate();
    restyle();
}

void OnboardingIntroSlide::retranslate()
{
    const AppLanguage language = m_context.language();
    m_heading->setText(OnboardingCopybook::introHeading(language));
    m_subheading->setText(OnboardingCopybook::introSubheading(language));
    const auto sections = OnboardingCopybook::introSections(language);
    // Only texts change here; cards are never added or removed after construction.
    for (int i = 0; i < m_sections.size() && i < int(sections.size()); ++i) {
        m_sections[i].title->setText(sections[size_t(i)].title);
        m_sections[i].body->setText(sections[size_t(i)].body);
    }
    m_footnote->setText(OnboardingCopybook::introFootnote(language));
    restyle();
}

void OnboardingIntroSlide::restyle()
{
    const AppTheme& theme = m_context.theme();
    OnboardingStyle::setInk(m_heading, theme.text.qColor());
    OnboardingStyle::setInk(m_subheading, theme.textSecondary.qColor());
    const auto sections = OnboardingCopybook::introSections(m_context.language());
    // The icon edge is the line height of a 17-point medium font, computed once per restyle for
    // every card.
    const int iconSize = QFontMetrics(OnboardingStyle::font(17, QFont::Medium)).height();
    for (int i = 0; i < m_sections.size() && i < int(sections.size()); ++i) {
        const SectionCard& card = m_sections[i];
        card.box->setColors(theme.background.withOpacity(0.35).qColor());
        IconRegistry::apply(card.icon, sections[size_t(i)].icon, theme.accent.qColor(), iconSize);
        OnboardingStyle::setInk(card.title, theme.text.qColor());
        OnboardingStyle::setInk(card.body, theme.textSecondary.qColor());
    }
    const QColor secondary = theme.textSecondary.qColor();
    OnboardingStyle::setInk(m_footnote, secondary);
    // The footnote icon takes the subheadline's line height so that it matches the footnote text
    // beside it.
    IconRegistry::apply(m_footnoteIcon, QStringLiteral("sparkles.rectangle.stack"), secondary,
                        QFontMetrics(OnboardingStyle::subheadline()).height());
}
