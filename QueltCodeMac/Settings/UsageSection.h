#pragma once

#include "SettingsSection.h"

class QProgressBar;

// The month's token usage from the last dashboard: the amount (of the plan's included tokens when
// there are any, with a bar tinted by the budget state) and the request count.
class UsageSection : public SettingsSection {
    Q_OBJECT
public:
    UsageSection(AppStore& store, UiContext& context, QWidget* parent);

    // What the section shows, from the dashboard's usage.
    struct Figures {
        qint64 used = 0;
        qint64 included = 0;
        qint64 requests = 0;
        std::optional<UsageBudgetState> budget;
        bool operator==(const Figures&) const = default;
    };
    static std::optional<Figures> figures(const AppFeature::State& state);
    // "1.3M tokens used of 5.0M", or "999 tokens used" without an included amount.
    static QString amount(AppLanguage language, const Figures& figures);
    // min(used / included, 1); only meaningful when included is at least 1.
    static double ratio(const Figures& figures);

private:
    void show(const std::optional<Figures>& figures);
    void retranslate() override;
    void restyle() override;

    std::optional<Figures> m_figures;
    QLabel* m_monthLabel;
    QLabel* m_amount;
    QProgressBar* m_bar;
    QLabel* m_requestsLabel;
    QLabel* m_requests;
};
