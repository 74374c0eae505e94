/*
 * Tests how SidebarSessionGroups::resolve sorts sessions into Today, Yesterday, Last 7 Days and
 * Older groups, measured from a given "now" in a given time zone. The helpers build OCSession
 * values whose creation time is a Berlin wall-clock time turned into epoch milliseconds. Each test
 * then reads back either the single group's title or the whole result flattened to titles and ids,
 * so group order and session order are both checked. Cases cover calendar-day edges, a daylight
 * saving change, zone-dependent day boundaries, ordering with ties and missing times, and Russian
 * titles.
 */
#include "Models/SidebarSessionGroups.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace sidebar_session_groups_tests {

namespace {

// Every helper below reads wall-clock times in this zone; the first test asserts it is valid
// because all expected buckets depend on it.
const QTimeZone berlin("Europe/Berlin");

// Only the date and time fields of the text are kept and re-attached to Berlin, so
// "2026-03-18T15:00:00" means 15:00 Berlin wall time, not UTC or the machine's zone.
QDateTime local(const char* text)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return QDateTime(parsed.date(), parsed.time(), berlin);
}

// With no milliseconds, time stays unset entirely; otherwise only the creation field is set and
// the second field is left empty.
OCSession created(const QString& id, std::optional<double> milliseconds)
{
    OCSession session{id};
    if (milliseconds)
        session.time = OCTime{milliseconds, std::nullopt};
    return session;
}

// The creation time is stored as a double of epoch milliseconds, so the Berlin wall time is
// converted here.
OCSession at(const QString& id, const char* localTime)
{
    return created(id, static_cast<double>(local(localTime).toMSecsSinceEpoch()));
}

// Group title -> ids, in the result's order.
std::vector<std::pair<QString, QStringList>> shape(const QList<SidebarSessionGroup>& groups)
{
    std::vector<std::pair<QString, QStringList>> out;
    for (const auto& group : groups) {
        QStringList ids;
        for (const auto& session : group.sessions)
            ids << session.id;
        // Groups are pushed in result order, and ids in group order, so a comparison checks both
        // orders.
        out.emplace_back(group.title, ids);
    }
    return out;
}

// When resolve returns zero or several groups, the count is returned in place of a title, so a
// failed expectation shows what went wrong.
QString bucketOf(const OCSession& session, const QDateTime& now, const QTimeZone& zone = berlin)
{
    const auto groups = SidebarSessionGroups::resolve({session}, AppLanguage::en, now, zone);
    return groups.size() == 1 ? groups.front().title : QStringLiteral("(%1 groups)").arg(groups.size());
}

} // namespace

TEST(SidebarSessionGroups, BucketsByCalendarDayInTheGivenZone)
{
    ASSERT_TRUE(berlin.isValid());
    // Seven days before this instant is 11 March 15:00 Berlin, which is where Last 7 Days ends.
    const QDateTime wednesday = local("2026-03-18T15:00:00"); // a Wednesday
    struct Case {
        const char* created;
        const char* group;
    };
    // Today and Yesterday cover whole calendar days, including times later than now; 11 March
    // 15:00 is still inside the seven days and 14:59 is not; a later day counts as Last 7 Days,
    // not Today.
    const Case cases[] = {
        {"2026-03-18T00:00:00", "Today"},
        {"2026-03-18T23:59:00", "Today"}, // later than now, same day
        {"2026-03-17T23:59:00", "Yesterday"},
        {"2026-03-17T00:00:00", "Yesterday"},
        {"2026-03-16T23:59:00", "Last 7 Days"},
        {"2026-03-11T15:00:00", "Last 7 Days"}, // exactly seven days before
        {"2026-03-11T16:00:00", "Last 7 Days"},
        {"2026-03-11T14:59:00", "Older"},
        {"2026-03-19T09:00:00", "Last 7 Days"}, // a later day
        {"2025-12-01T10:00:00", "Older"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created);
        EXPECT_EQ(bucketOf(at(QStringLiteral("s"), c.created), wednesday), QString::fromLatin1(c.group));
    }
    // No time, or no creation time.
    EXPECT_EQ(bucketOf(created(QStringLiteral("s"), std::nullopt), wednesday), QStringLiteral("Older"));
    // A completion time alone does not place a session; only the creation time does.
    OCSession completedOnly{QStringLiteral("s")};
    completedOnly.time = OCTime{std::nullopt, 1.0};
    EXPECT_EQ(bucketOf(completedOnly, wednesday), QStringLiteral("Older"));
}

TEST(SidebarSessionGroups, SevenDaysAreCalendarDaysAcrossADaylightSavingChange)
{
    // Clocks went forward on 29 March: seven calendar days before 1 April 15:00 is 25 March 15:00
    // local, an hour later than 168 hours before.
    const QDateTime now = local("2026-04-01T15:00:00");
    // 1 April 15:00 CEST is 13:00 UTC, and 168 hours earlier is 25 March 13:00 UTC, which is 14:00
    // CET; 14:30 is inside 168 hours but before 15:00 local, so it is Older.
    EXPECT_EQ(bucketOf(at(QStringLiteral("s"), "2026-03-25T14:30:00"), now), QStringLiteral("Older"));
    EXPECT_EQ(bucketOf(at(QStringLiteral("s"), "2026-03-25T15:00:00"), now), QStringLiteral("Last 7 Days"));
}

TEST(SidebarSessionGroups, DayBoundariesFollowTheZone)
{
    // 23:30 UTC on 17 March is already 18 March in Berlin.
    const QDateTime now = QDateTime(QDate(2026, 3, 18), QTime(10, 0), QTimeZone::utc());
    // 23:30 UTC is 00:30 on 18 March in Berlin (UTC+1), the same calendar day as now, which is
    // 11:00 there.
    const OCSession lateEvening =
        created(QStringLiteral("s"), double(QDateTime(QDate(2026, 3, 17), QTime(23, 30), QTimeZone::utc()).toMSecsSinceEpoch()));
    EXPECT_EQ(bucketOf(lateEvening, now, berlin), QStringLiteral("Today"));
    // Read in UTC, the same instant falls on 17 March, the day before now's 18 March.
    EXPECT_EQ(bucketOf(lateEvening, now, QTimeZone::utc()), QStringLiteral("Yesterday"));
}

TEST(SidebarSessionGroups, SortsNewestFirstKeepsTiesAndDropsEmptyGroups)
{
    const QDateTime now = local("2026-03-18T15:00:00");
    const double noon = double(local("2026-03-18T12:00:00").toMSecsSinceEpoch());
    // Sessions are mixed so that ordering can be seen: ties at noon, one at epoch zero, and two
    // with no time at all.
    const QList<OCSession> sessions{
        created(QStringLiteral("untimed-1"), std::nullopt),
        at(QStringLiteral("old"), "2026-03-04T09:00:00"),
        created(QStringLiteral("tie-a"), noon),
        created(QStringLiteral("zero"), 0.0),
        created(QStringLiteral("tie-b"), noon),
        at(QStringLiteral("morning"), "2026-03-18T08:00:00"),
        created(QStringLiteral("untimed-2"), std::nullopt),
    };
    using Shape = std::vector<std::pair<QString, QStringList>>;
    // Newest comes first and the two noon ties keep their input order; the untimed sessions and
    // the zero one sort level with each other, keep input order and come after "old"; groups with
    // no sessions are left out.
    EXPECT_EQ(shape(SidebarSessionGroups::resolve(sessions, AppLanguage::en, now, berlin)),
              (Shape{{QStringLiteral("Today"), {QStringLiteral("tie-a"), QStringLiteral("tie-b"), QStringLiteral("morning")}},
                     {QStringLiteral("Older"),
                      {QStringLiteral("old"), QStringLiteral("untimed-1"), QStringLiteral("zero"), QStringLiteral("untimed-2")}}}));
    EXPECT_TRUE(SidebarSessionGroups::resolve({}, AppLanguage::en, now, berlin).isEmpty());
}

TEST(SidebarSessionGroups, RussianTitlesGroupTheSameWay)
{
    const QDateTime now = local("2026-03-18T15:00:00");
    // One session per bucket: today, yesterday, 14 March inside the seven days, and January.
    const QList<OCSession> sessions{at(QStringLiteral("a"), "2026-03-18T10:00:00"), at(QStringLiteral("b"), "2026-03-17T10:00:00"),
                                    at(QStringLiteral("c"), "2026-03-14T10:00:00"), at(QStringLiteral("d"), "2026-01-01T10:00:00")};
    QStringList titles;
    for (const auto& group : SidebarSessionGroups::resolve(sessions, AppLanguage::ru, now, berlin))
        titles << group.title;
    // The titles change with the language, but the groups and their order stay the same.
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Сегодня"), QString::fromUtf8("Вчера"),
                                   QString::fromUtf8("Последние 7 дней"), QString::fromUtf8("Раньше")}));
}

} // namespace sidebar_session_groups_tests
