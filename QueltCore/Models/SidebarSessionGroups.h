#pragma once

#include "AppLanguage.h"
#include "OCSession.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

// One date section of the chat list: its heading in the interface language (also its identity;
// the headings of one language differ) and its chats, newest first, never empty.
struct SidebarSessionGroup {
    QString title;
    QList<OCSession> sessions;

    bool operator==(const SidebarSessionGroup&) const = default;
};

// Chats by the day they were created: "Today", "Yesterday", "Last 7 Days" and "Older". Pure: the
// same chats, language, instant and time zone always give the same groups.
namespace SidebarSessionGroups {

// The chats sorted by creation time, newest first (a chat without one counts as 0; equal times
// keep their input order), split into the non-empty groups in the order Today, Yesterday,
// Last 7 Days, Older. Days are calendar days in `zone`: "Yesterday" is the calendar day before
// `now`'s, "Last 7 Days" anything else from `now` minus seven calendar days on (later days
// included), and a chat without a creation time is "Older".
QList<SidebarSessionGroup> resolve(const QList<OCSession>& sessions, AppLanguage language, const QDateTime& now,
                                   const QTimeZone& zone);

} // namespace SidebarSessionGroups
