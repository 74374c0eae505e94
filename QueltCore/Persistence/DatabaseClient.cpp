#include "DatabaseClient.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

// Bookkeeping table that holds one row per applied migration identifier, its primary key.
const QString migrationsTable = QStringLiteral("quelt_migrations");

struct Migration {
    const char* identifier;
    std::vector<const char*> statements;
};

// Applied in order, each once per file, inside one transaction together with its record.
const std::vector<Migration>& migrations()
{
    // A file runs a new entry once it is appended with a new identifier; editing an entry that is
    // already recorded never runs it again.
    static const std::vector<Migration> all{
        {"quelt_core_v1",
         {R"(CREATE TABLE "local_session" ("id" TEXT PRIMARY KEY, "title" TEXT NOT NULL, "last_runtime_url" TEXT, "updated_at" DATETIME NOT NULL))",
          R"(CREATE TABLE "local_draft" ("session_id" TEXT PRIMARY KEY REFERENCES "local_session"("id") ON DELETE CASCADE, "text" TEXT NOT NULL, "updated_at" DATETIME NOT NULL))"}},
    };
    return all;
}

// Executes raw SQL and turns a failure into a DatabaseError tagged with the given step name.
void exec(QSqlQuery& query, const QString& sql, const char* step)
{
    if (!query.exec(sql))
        throw DatabaseError(QString::fromLatin1(step), query.lastError());
}

bool isRecorded(const QSqlDatabase& db, const Migration& migration)
{
    QSqlQuery applied(db);
    applied.prepare(QStringLiteral(R"(SELECT 1 FROM "%1" WHERE "identifier" = ?)").arg(migrationsTable));
    applied.addBindValue(QString::fromLatin1(migration.identifier));
    if (!applied.exec())
        throw DatabaseError(QStringLiteral("migration record"), applied.lastError());
    // A row comes back only when the identifier is recorded.
    return applied.next();
}

void migrate(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    // Created idempotently so that isRecorded can query it even on a brand-new file.
    exec(query, QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "%1" ("identifier" TEXT NOT NULL PRIMARY KEY))").arg(migrationsTable),
         "migration record");
    for (const Migration& migration : migrations()) {
        if (isRecorded(db, migration))
            continue;

        // Two first opens of one file may race here: the write lock is taken before the record is
        // read again, so only one of them runs the migration and the other finds it recorded.
        QSqlDatabase writable = db;
        // BEGIN IMMEDIATE takes the write lock at the start, which the re-check below depends on;
        // waiting for a lock held by another writer is bounded by the busy timeout.
        QSqlQuery begin(db);
        exec(begin, QStringLiteral("BEGIN IMMEDIATE"), "migration");
        // Releases the BEGIN statement before the steps and the commit run on the same connection.
        begin.finish();
        try {
            if (isRecorded(db, migration)) {
                // Another opener migrated first, so the empty transaction is still committed to
                // release the write lock.
                if (!writable.commit())
                    throw DatabaseError(QStringLiteral("migration"), writable.lastError());
                continue;
            }
            QSqlQuery step(db);
            for (const char* statement : migration.statements)
                exec(step, QString::fromUtf8(statement), "migration");
            step.prepare(QStringLiteral(R"(INSERT INTO "%1" ("identifier") VALUES (?))").arg(migrationsTable));
            step.addBindValue(QString::fromLatin1(migration.identifier));
            if (!step.exec())
                throw DatabaseError(QStringLiteral("migration"), step.lastError());
            step.finish();
            if (!writable.commit())
                throw DatabaseError(QStringLiteral("migration"), writable.lastError());
        } catch (...) {
            // The schema statements and the record are undone together, so a failed migration is
            // tried again on the next open.
            writable.rollback();
            throw;
        }
    }
}

// Qt registers connections by name for the whole process, so each name must be unique; the atomic
// counter keeps concurrent threads apart, e.g. the first call yields "quelt-local-state-1".
QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quelt-local-state-%1").arg(++counter);
}

} // namespace

DatabaseError::DatabaseError(QString step, QSqlError sqlError)
    : m_step(std::move(step))
    , m_sqlError(std::move(sqlError))
{
    // Cached as UTF-8 so that what() can return a pointer that lives as long as the error.
    m_what = description().toUtf8();
}

QString DatabaseError::description() const
{
    // With an empty driver message, step "open" reads "Local database failed: open".
    const QString detail = m_sqlError.text().trimmed();
    if (detail.isEmpty())
        return QStringLiteral("Local database failed: %1").arg(m_step);
    return QStringLiteral("Local database failed: %1: %2").arg(m_step, detail);
}

DatabaseConnection::DatabaseConnection(QString connectionName)
    : m_name(std::move(connectionName))
{
    // Only registers the connection; makeWriter sets the file and opens it.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

DatabaseConnection::~DatabaseConnection()
{
    {
        // The handle lives in an inner scope so it is destroyed before removeDatabase, which
        // expects no handle to remain.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DatabaseConnection::database() const
{
    // false: returns the handle without opening it.
    return QSqlDatabase::database(m_name, false);
}

DatabaseClient DatabaseClient::live()
{
    return DatabaseClient{[](const QString&) { return DatabaseConfiguration{}; }};
}

QString DatabaseClient::databaseURL(const QString& baseFolder)
{
    // For example, "/home/u/.local/share" becomes "/home/u/.local/share/QueltCode/quelt.sqlite".
    return QDir(baseFolder).filePath(QStringLiteral("QueltCode/quelt.sqlite"));
}

std::shared_ptr<DatabaseConnection> DatabaseClient::makeWriter(const QString& baseFolder) const
{
    const QString file = databaseURL(baseFolder);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw DatabaseError(QStringLiteral("cannot create the folder of the database"));

    const DatabaseConfiguration configuration = makeConfiguration(baseFolder);

    // Made first so that it outlives every handle below, even when a step throws.
    auto connection = std::make_shared<DatabaseConnection>(nextConnectionName());
    {
        QSqlDatabase db = connection->database();
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(configuration.busyTimeoutMs));
        if (!db.open())
            throw DatabaseError(QStringLiteral("open"), db.lastError());

        QSqlQuery pragma(db);
        exec(pragma, QStringLiteral("PRAGMA foreign_keys = ON"), "enable foreign keys");
        exec(pragma, QStringLiteral("PRAGMA foreign_keys"), "enable foreign keys");
        if (!pragma.next() || pragma.value(0).toInt() != 1)
            throw DatabaseError(QStringLiteral("enable foreign keys"));
        pragma.finish();

        migrate(db);
    }
    return connection;
}
