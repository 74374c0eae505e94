#pragma once

#include <QHash>
#include <QString>

#include <optional>

// What the user did to a part's view that must outlive the view: whether a collapsible box is open.
// The message list keeps one for the whole transcript, so a box keeps its state when its row is
// rebuilt (scrolled away and back, or replaced) as long as the list lives. Keyed by part id.
class PartViewMemory {
public:
    std::optional<bool> expanded(const QString& partId) const
    {
        auto it = m_expanded.constFind(partId);
        return it == m_expanded.constEnd() ? std::nullopt : std::optional<bool>(*it);
    }
    void setExpanded(const QString& partId, bool expanded) { m_expanded.insert(partId, expanded); }

private:
    QHash<QString, bool> m_expanded;
};
