#include "LocalStateRecords.h"

#include <QTimeZone>

LocalSessionRecord LocalSessionRecord::from(const LocalSessionSnapshot& snapshot)
{
    LocalSessionRecord record{snapshot.id, snapshot.title, std::nullopt, snapshot.updatedAt};
    if (snapshot.lastRuntimeURL)
        record.lastRuntimeURL = QString::fromUtf8(snapshot.lastRuntimeURL->toEncoded());
    return record;
}

LocalSessionSnapshot LocalSessionRecord::snapshot() const
{
    LocalSessionSnapshot snapshot{id, title, std::nullopt, updatedAt};
    if (lastRuntimeURL) {
        const QUrl url(*lastRuntimeURL, QUrl::StrictMode);
        if (url.isValid() && !lastRuntimeURL->isEmpty())
            snapshot.lastRuntimeURL = url;
    }
    return snapshot;
}

LocalDraftRecord LocalDraftRecord::from(const LocalDraftSnapshot& snapshot)
{
    return LocalDraftRecord{snapshot.sessionID, snapshot.text, snapshot.updatedAt};
}

LocalDraftSnapshot LocalDraftRecord::snapshot() const
{
    return LocalDraftSnapshot{sessionID, text, updatedAt};
}

QString localStateDate::format(const QDateTime& date)
{
    // toString with a format string is locale-independent in Qt 6.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> localStateDate::parse(const QString& text)
{
    // Date and time are read apart and joined in UTC: parsing the whole text would go through
    // local time, where an hour skipped by daylight saving does not exist.
    if (text.size() != 23 || text.at(10) != QLatin1Char(' '))
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}
