/*
 * Shows the month's token usage from the store's cloud snapshot. The constructor builds two label
 * rows around a per-mille progress bar, then observes the store through the static `figures`
 * selector, so `show` runs with the extracted `Figures`. `show` keeps the last figures in
 * `m_figures`, hides the whole section when there is no snapshot, and fills the texts and the bar.
 * `retranslate` and `restyle` reuse the kept figures, so a language or theme change redraws
 * without reading the store again.
 */
#include "UsageSection.h"

#include "FormStyle.h"
#include "SettingsFormat.h"
#include "SettingsTexts.h"
#include "Theme/UiContext.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

UsageSection::UsageSection(AppStore& store, UiContext& context, QWidget* parent)
    : SettingsSection(store, context, "settings-usage-section", 10, parent)
{
    valueRow(m_monthLabel, m_amount, "settings-usage-month-row", "settings-usage-amount");
    m_amount->setFont(FormStyle::monospacedDigits(FormStyle::subheadline()));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("settings-usage-bar"));
    // Per-mille resolution: `show` scales the ratio by 1000 into this range.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column()->addWidget(m_bar);
    valueRow(m_requestsLabel, m_requests, "settings-usage-requests-row", "settings-usage-requests");
    m_requests->setFont(FormStyle::monospacedDigits(FormStyle::subheadline()));
    start();
    // The selector yields nullopt while the state has no cloud snapshot, which hides the section.
    store.observe(this, &UsageSection::figures, [this](const std::optional<Figures>& figures) { show(figures); });
}

std::optional<UsageSection::Figures> UsageSection::figures(const AppFeature::State& state)
{
    if (!state.cloudSnapshot)
        return std::nullopt;
    const UsageEnvelope& usage = state.cloudSnapshot->usage;
    return Figures{
        .used = usage.summary.totalTokens,
        .included = usage.plan ? usage.plan->monthlyIncludedTokens : 0,
        .requests = usage.summary.totalRequests,
        .budget = usage.summary.budgetState,
    };
}

QString UsageSection::amount(AppLanguage language, const Figures& figures)
{
    const QString used = SettingsFormat::formatTokens(figures.used);
    // Any value below 1 drops the "of" part; with included 5,000,000 the text reads "… tokens used
    // of 5.0M".
    if (figures.included < 1)
        return used + u' ' + SettingsTexts::tokensUsed(language);
    return used + u' ' + SettingsTexts::tokensUsedOf(language) + u' ' + SettingsFormat::formatTokens(figures.included);
}

double UsageSection::ratio(const Figures& figures)
{
    // Example: 1.3M used of 5.0M gives 0.26; 6M used of 5M is capped at 1.0.
    return std::min(double(figures.used) / double(figures.included), 1.0);
}

void UsageSection::show(const std::optional<Figures>& figures)
{
    m_figures = figures;
    // Stored before the early return, so a later `retranslate` or `restyle` never uses figures
    // from an earlier snapshot.
    setVisible(figures.has_value());
    if (!figures)
        return;
    m_amount->setText(amount(language(), *figures));
    m_bar->setVisible(figures->included >= 1);
    if (figures->included >= 1)
        m_bar->setValue(int(std::max(0.0, ratio(*figures)) * 1000.0));
    m_requests->setText(QString::number(figures->requests));
    // The bar's tint depends on the new budget state, so the styles are rebuilt here.
    restyle();
}

void UsageSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::usageGroup(l));
    m_monthLabel->setText(SettingsTexts::thisMonth(l));
    m_requestsLabel->setText(SettingsTexts::requests(l));
    // Before the first figures arrive the amount stays empty; the other labels do not depend on
    // figures.
    if (m_figures)
        m_amount->setText(amount(l, *m_figures));
}

void UsageSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    for (QLabel* name : {m_monthLabel, m_requestsLabel})
        FormStyle::setTextColor(name, theme.textSecondary.qColor());
    for (QLabel* value : {m_amount, m_requests})
        FormStyle::setTextColor(value, theme.text.qColor());
    QColor tint = theme.accent.qColor();
    // Hard limit gives red and soft limit orange; no figures, no budget state or any other state
    // keeps the accent.
    if (m_figures && m_figures->budget == UsageBudgetState::hardLimit)
        tint = FormStyle::red();
    else if (m_figures && m_figures->budget == UsageBudgetState::softLimit)
        tint = FormStyle::orange();
    // Keeps the chosen colour's name on the bar as a dynamic property, so it can be read back from
    // the widget.
    m_bar->setProperty("tint", tint.name());
    // A radius of 3 px is half of the bar's fixed 6 px height, so both the track and the chunk
    // have fully rounded ends.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(theme.backgroundElement.qColor().name(), tint.name()));
}
