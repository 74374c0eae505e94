/*
 * Groups chat sessions into dated sidebar sections. resolve sorts the sessions newest first and
 * converts now into the given zone. It then puts each session into one of four buckets by its
 * creation time and returns the non-empty buckets in enum order, titled in the chosen language.
 * Sessions without a creation time sort as 0 and go to Older.
 */
#include "SidebarSessionGroups.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace SidebarSessionGroups {

namespace {

// Enum order is both the index into the bucket array and the order in which groups are returned.
enum class Bucket { today, yesterday, lastSevenDays, older };
constexpr std::size_t bucketCount = 4;

QString title(Bucket bucket, AppLanguage language)
{
    const bool ru = language == AppLanguage::ru;
    switch (bucket) {
    case Bucket::today:
        return ru ? QString::fromUtf8("Сегодня") : QStringLiteral("Today");
    case Bucket::yesterday:
        return ru ? QString::fromUtf8("Вчера") : QStringLiteral("Yesterday");
    case Bucket::lastSevenDays:
        return ru ? QString::fromUtf8("Последние 7 дней") : QStringLiteral("Last 7 Days");
    case Bucket::older:
        break;
    }
    // Older leaves the switch through break, so every path returns a title.
    return ru ? QString::fromUtf8("Раньше") : QStringLiteral("Older");
}

std::optional<double> createdMilliseconds(const OCSession& session)
{
    if (!session.time || !session.time->created)
        return std::nullopt;
    return session.time->created;
}

// The sort key; NaN (never sent as JSON, but possible in a record) would break the ordering.
double sortKey(const OCSession& session)
{
    const double created = createdMilliseconds(session).value_or(0.0);
    return std::isnan(created) ? 0.0 : created;
}

// The local day of an instant in milliseconds; none for an instant QDateTime cannot hold.
std::optional<QDate> localDay(double milliseconds, const QTimeZone& zone)
{
    // Non-finite or very large values are refused before the cast to qint64.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 9.0e15)
        return std::nullopt;
    const QDateTime instant =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(milliseconds)), zone);
    if (!instant.isValid())
        return std::nullopt;
    return instant.date();
}

Bucket bucketFor(const OCSession& session, const QDateTime& localNow, const QTimeZone& zone)
{
    const auto created = createdMilliseconds(session);
    if (!created)
        return Bucket::older;
    const std::optional<QDate> day = localDay(*created, zone);
    // If the creation day cannot be computed, Today and Yesterday are skipped, but the instant
    // comparison below still runs.
    if (day && *day == localNow.date())
        return Bucket::today;
    // Calendar arithmetic: the same clock time on the previous day, across daylight-saving changes.
    const QDateTime yesterday = localNow.addDays(-1);
    if (yesterday.isValid() && day && *day == yesterday.date())
        return Bucket::yesterday;
    // Example: with now at 10 March 15:00, a chat from 3 March 16:00 goes to Last 7 Days and one
    // from 3 March 14:00 goes to Older.
    const QDateTime weekAgo = localNow.addDays(-7);
    if (!weekAgo.isValid())
        return Bucket::older;
    // Instants, not days; the fraction of a millisecond counts.
    return *created >= static_cast<double>(weekAgo.toMSecsSinceEpoch()) ? Bucket::lastSevenDays : Bucket::older;
}

} // namespace

QList<SidebarSessionGroup> resolve(const QList<OCSession>& sessions, AppLanguage language, const QDateTime& now,
                                   const QTimeZone& zone)
{
    QList<OCSession> sorted = sessions;
    // The stable sort keeps input order for equal keys, including every session without a creation
    // time.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const OCSession& a, const OCSession& b) { return sortKey(a) > sortKey(b); });

    const QDateTime localNow = now.toTimeZone(zone);
    // Appending in sorted order keeps each bucket newest first.
    std::array<QList<OCSession>, bucketCount> buckets;
    for (const OCSession& session : sorted)
        buckets[static_cast<std::size_t>(bucketFor(session, localNow, zone))].append(session);

    QList<SidebarSessionGroup> groups;
    for (std::size_t index = 0; index < bucketCount; ++index) {
        // Empty buckets are skipped, so no group has zero sessions.
        if (!buckets[index].isEmpty())
            groups.append({title(static_cast<Bucket>(index), language), std::move(buckets[index])});
    }
    return groups;
}

} // namespace SidebarSessionGroups
