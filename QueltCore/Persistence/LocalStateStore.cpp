/*
 * Maps session and draft snapshots to rows of "local_session" and "local_draft", building SQL from
 * the column enums' JSON names. Each public method calls makeWriter, which opens and migrates the
 * file, binds values by position, and for writes runs inside writeTransaction. The connection
 * closes when its shared_ptr goes out of scope at return. Reads take columns by index in
 * columnList order and throw on a NULL required column or an unreadable date, so one bad row fails
 * the whole call.
 */
#include "LocalStateStore.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

using SessionColumn = LocalSessionRecord::Columns;
using DraftColumn = LocalDraftRecord::Columns;

template <class Column>
QString name(Column column)
{
    // Double-quotes the enum's name, e.g. updatedAt becomes "updated_at" in quotes.
    return QLatin1Char('"') + json::toString(column) + QLatin1Char('"');
}

template <class Column>
QString columnList()
{
    QStringList names;
    // The reads' fixed indexes and the INSERT placeholders assume the names come out as id, title,
    // last_runtime_url, updated_at (sessions) and session_id, text, updated_at (drafts).
    for (Column column : json::allCases<Column>())
        names << name(column);
    return names.join(QStringLiteral(", "));
}

// A C++ null QString is the empty text here: bound as is it would become SQL NULL.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant optionalText(const std::optional<QString>& value)
{
    // A typed null QVariant binds SQL NULL, which is how an absent URL is stored.
    return value ? text(*value) : QVariant(QMetaType(QMetaType::QString));
}

// An invalid date would be stored as an empty text that no later read could parse, failing every
// loadSessions() from then on; refuse it before anything is written.
QString dateText(const QDateTime& date)
{
    if (!date.isValid())
        throw DatabaseError(QStringLiteral("invalid date"));
    return localStateDate::format(date);
}

void run(QSqlQuery& query, const char* step)
{
    if (!query.exec())
        throw DatabaseError(QString::fromLatin1(step), query.lastError());
}

QString requiredText(const QSqlQuery& row, int index, const char* column)
{
    const QVariant value = row.value(index);
    // Checked before toString, which would turn NULL into an empty text that passes unnoticed.
    if (value.isNull())
        throw DatabaseError(QStringLiteral("NULL in the required column %1").arg(QLatin1String(column)));
    return value.toString();
}

QDateTime requiredDate(const QSqlQuery& row, int index, const char* column)
{
    // Text outside the 23-character "yyyy-MM-dd HH:mm:ss.zzz" form parses to nothing and throws.
    const auto date = localStateDate::parse(requiredText(row, index, column));
    if (!date)
        throw DatabaseError(QStringLiteral("unreadable date in the column %1").arg(QLatin1String(column)));
    return *date;
}

// Runs `work` inside one transaction: committed when it returns, rolled back when it throws.
template <class Work>
void writeTransaction(const QSqlDatabase& connection, Work&& work)
{
    // Copies the handle because transaction, commit and rollback are non-const.
    QSqlDatabase db = connection;
    if (!db.transaction())
        throw DatabaseError(QStringLiteral("begin transaction"), db.lastError());
    try {
        work();
        if (!db.commit())
            throw DatabaseError(QStringLiteral("commit"), db.lastError());
    } catch (...) {
        // The rollback result is ignored so that the original exception, not a rollback error,
        // reaches the caller.
        db.rollback();
        throw;
    }
}

} // namespace

std::vector<LocalSessionSnapshot> LocalStateStore::loadSessions() const
{
    // Kept alive until return so the connection stays open while the rows are read.
    const auto connection = databaseClient.makeWriter(appSupportDirectory);
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(R"(SELECT %1 FROM "local_session" ORDER BY %2 DESC)")
                      .arg(columnList<SessionColumn>(), name(SessionColumn::updatedAt)));
    run(query, "load sessions");
    std::vector<LocalSessionSnapshot> sessions;
    while (query.next()) {
        LocalSessionRecord record;
        record.id = requiredText(query, 0, "id");
        record.title = requiredText(query, 1, "title");
        // A NULL URL stays absent; a non-NULL text that does not parse also reads back as absent
        // via snapshot().
        if (!query.value(2).isNull())
            record.lastRuntimeURL = query.value(2).toString();
        record.updatedAt = requiredDate(query, 3, "updated_at");
        sessions.push_back(record.snapshot());
    }
    return sessions;
}

void LocalStateStore::saveSession(const LocalSessionSnapshot& session) const
{
    const LocalSessionRecord record = LocalSessionRecord::from(session);
    // Formatted before the connection is made, so an invalid date throws without opening the file.
    const QString updatedAt = dateText(record.updatedAt);
    const auto connection = databaseClient.makeWriter(appSupportDirectory);
    const QSqlDatabase db = connection->database();
    writeTransaction(db, [&] {
        QSqlQuery update(db);
        update.prepare(QStringLiteral(R"(UPDATE "local_session" SET %1 = ?, %2 = ?, %3 = ? WHERE %4 = ?)")
                           .arg(name(SessionColumn::title), name(SessionColumn::lastRuntimeURL),
                                name(SessionColumn::updatedAt), name(SessionColumn::id)));
        update.addBindValue(text(record.title));
        update.addBindValue(optionalText(record.lastRuntimeURL));
        update.addBindValue(updatedAt);
        update.addBindValue(text(record.id));
        run(update, "save session");
        // SQLite counts matched rows, so an existing row whose values are unchanged still returns
        // here instead of falling through to a duplicate INSERT.
        if (update.numRowsAffected() > 0)
            return;
        QSqlQuery insert(db);
        // Reached only when no row has this id; the update and the insert share one transaction.
        insert.prepare(QStringLiteral(R"(INSERT INTO "local_session" (%1) VALUES (?, ?, ?, ?))").arg(columnList<SessionColumn>()));
        insert.addBindValue(text(record.id));
        insert.addBindValue(text(record.title));
        insert.addBindValue(optionalText(record.lastRuntimeURL));
        insert.addBindValue(updatedAt);
        run(insert, "save session");
    });
}

void LocalStateStore::deleteSession(const QString& id) const
{
    const auto connection = databaseClient.makeWriter(appSupportDirectory);
    const QSqlDatabase db = connection->database();
    writeTransaction(db, [&] {
        QSqlQuery remove(db);
        // With foreign keys enabled by makeWriter, the ON DELETE CASCADE on "local_draft" removes
        // the session's draft in the same statement.
        remove.prepare(QStringLiteral(R"(DELETE FROM "local_session" WHERE %1 = ?)").arg(name(SessionColumn::id)));
        remove.addBindValue(text(id));
        // An unknown id deletes zero rows and still commits.
        run(remove, "delete session");
    });
}

std::optional<LocalDraftSnapshot> LocalStateStore::loadDraft(const QString& sessionID) const
{
    const auto connection = databaseClient.makeWriter(appSupportDirectory);
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    // "session_id" is the primary key, so LIMIT 1 only states that at most one row can match.
    query.prepare(QStringLiteral(R"(SELECT %1 FROM "local_draft" WHERE %2 = ? LIMIT 1)")
                      .arg(columnList<DraftColumn>(), name(DraftColumn::sessionID)));
    query.addBindValue(text(sessionID));
    run(query, "load draft");
    // No stored draft for this session gives nothing rather than an error.
    if (!query.next())
        return std::nullopt;
    LocalDraftRecord record;
    record.sessionID = requiredText(query, 0, "session_id");
    record.text = requiredText(query, 1, "text");
    record.updatedAt = requiredDate(query, 2, "updated_at");
    return record.snapshot();
}

void LocalStateStore::saveDraft(const LocalDraftSnapshot& draft) const
{
    const LocalDraftRecord record = LocalDraftRecord::from(draft);
    const QString updatedAt = dateText(record.updatedAt);
    const auto connection = databaseClient.makeWriter(appSupportDirectory);
    const QSqlDatabase db = connection->database();
    writeTransaction(db, [&] {
        QSqlQuery update(db);
        update.prepare(QStringLiteral(R"(UPDATE "local_draft" SET %1 = ?, %2 = ? WHERE %3 = ?)")
                           .arg(name(DraftColumn::text), name(DraftColumn::updatedAt), name(DraftColumn::sessionID)));
        update.addBindValue(text(record.text));
        update.addBindValue(updatedAt);
        update.addBindValue(text(record.sessionID));
        run(update, "save draft");
        // An existing draft is updated in place; otherwise it falls through to the insert.
        if (update.numRowsAffected() > 0)
            return;
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(R"(INSERT INTO "local_draft" (%1) VALUES (?, ?, ?))").arg(columnList<DraftColumn>()));
        insert.addBindValue(text(record.sessionID));
        insert.addBindValue(text(record.text));
        insert.addBindValue(updatedAt);
        // For a session id missing from "local_session", the foreign key makes this insert fail,
        // so run throws and writeTransaction rolls back.
        run(insert, "save draft");
    });
}
