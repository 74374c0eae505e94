/*
 * Exercises LocalStateStore against a real SQLite file in a temporary folder whose name holds
 * spaces, Cyrillic and a percent escape. Each test builds a Fixture, drives the store through its
 * save, load and delete calls, then reads the file with raw SQL on a separate connection. That way
 * the schema, the stored text and the cascades are checked apart from the store's own reading
 * code. The tests cover lazy creation with a one-time migration, date order and UTC storage,
 * drafts tied to sessions by a foreign key, arbitrary text kept as data, unreadable rows, opening
 * failures and concurrent first use.
 */
#include "Persistence/LocalStateStore.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace local_state_store_tests {

namespace {

// Every timestamp falls on one UTC day, so dates compare exactly and sessions sort by hour. The ms
// argument feeds the millisecond checks: at(12, 0, 999) is stored as 12:00:00.999.
QDateTime at(int hour, int minute = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 4, 2), QTime(hour, minute, 0, ms), QTimeZone::utc());
}

// A base folder with the characters URLs escape, like the real application-support folder.
struct Fixture {
    QTemporaryDir dir;
    // The store gets only this folder and derives its database path under it; file() rebuilds that
    // layout so that raw() opens the same file.
    QString base = dir.filePath("Application Support/Проекты %20");
    // Members initialise in declaration order, so dir and base exist before the store is built;
    // moving this line above them would hand the store an empty path.
    LocalStateStore store{base, DatabaseClient::live()};

    // Matches the path the store chooses; the first test compares it with
    // DatabaseClient::databaseURL.
    QString file() const { return base + "/QueltCode/quelt.sqlite"; }

    // Runs one statement on a connection of the test's own and gives the rows' first columns.
    QVariantList raw(const QString& sql) const
    {
        QVariantList values;
        {
            // A named connection leaves Qt's default connection alone. The inner scope destroys db
            // and query before removeDatabase, which Qt needs so that it does not warn about a
            // connection still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(file());
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // EXPECT is used rather than ASSERT because gtest's ASSERT macros can only return from
            // void functions.
            EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
            // Only column 0 of each row is kept, so callers select one value. Statements that
            // return no rows, such as UPDATE, give an empty list.
            while (query.next())
                values << query.value(0);
        }
        QSqlDatabase::removeDatabase("raw");
        return values;
    }

    LocalSessionSnapshot session(const QString& id, QDateTime updatedAt = at(10)) const
    {
        return LocalSessionSnapshot{id, "Title " + id, QUrl("http://127.0.0.1:4096/"), updatedAt};
    }
};

} // namespace

TEST(LocalStateStore, TheFirstOperationCreatesTheFileWithBothTablesAndTheMigrationRecord)
{
    Fixture f;
    // Both reads run on a store that has never written, so any operation, reads included, creates
    // and migrates the file.
    EXPECT_TRUE(f.store.loadSessions().empty());
    EXPECT_EQ(f.store.loadDraft("any"), std::nullopt);
    ASSERT_TRUE(QFile::exists(f.file()));
    // The exact CREATE TABLE text is compared as SQLite recorded it in sqlite_master, column types
    // and cascade clause included.
    EXPECT_EQ(DatabaseClient::databaseURL(f.base), f.file());

    EXPECT_EQ(f.raw(R"(SELECT sql FROM sqlite_master WHERE name = 'local_session')"),
              QVariantList{R"(CREATE TABLE "local_session" ("id" TEXT PRIMARY KEY, "title" TEXT NOT NULL, "last_runtime_url" TEXT, "updated_at" DATETIME NOT NULL))"});
    EXPECT_EQ(f.raw(R"(SELECT sql FROM sqlite_master WHERE name = 'local_draft')"),
              QVariantList{R"(CREATE TABLE "local_draft" ("session_id" TEXT PRIMARY KEY REFERENCES "local_session"("id") ON DELETE CASCADE, "text" TEXT NOT NULL, "updated_at" DATETIME NOT NULL))"});

    // A write after two reads still leaves a single migration row, so the migration is recorded
    // once rather than rerun on each operation.
    f.store.saveSession(f.session("s1"));
    EXPECT_EQ(f.raw(R"(SELECT identifier FROM quelt_migrations)"), QVariantList{"quelt_core_v1"}) << "the migration ran once";
}

TEST(LocalStateStore, SessionsComeBackNewestFirstWithTheirFields)
{
    Fixture f;
    f.store.saveSession(f.session("ten", at(10)));
    f.store.saveSession(f.session("noon", at(12, 0, 999)));
    f.store.saveSession(LocalSessionSnapshot{"eleven", "No URL", std::nullopt, at(11)});

    const auto sessions = f.store.loadSessions();
    ASSERT_EQ(sessions.size(), 3u);
    // Rows come back by updated_at descending: noon, then eleven, then ten. Noon's 999 ms survives
    // the round trip.
    EXPECT_TRUE(sessions[0] == f.session("noon", at(12, 0, 999)));
    EXPECT_TRUE(sessions[1] == (LocalSessionSnapshot{"eleven", "No URL", std::nullopt, at(11)}));
    EXPECT_TRUE(sessions[2] == f.session("ten", at(10)));

    // Dates are stored as text of the form yyyy-MM-dd HH:mm:ss.zzz, and an absent URL is stored as
    // SQL NULL, so IS NULL yields 1.
    EXPECT_EQ(f.raw(R"(SELECT updated_at FROM local_session WHERE id = 'noon')"), QVariantList{"2026-04-02 12:00:00.999"});
    EXPECT_EQ(f.raw(R"(SELECT last_runtime_url IS NULL FROM local_session WHERE id = 'eleven')"), QVariantList{1});
}

TEST(LocalStateStore, DatesAreStoredInUtcWhateverTheCallersZone)
{
    Fixture f;
    // Moscow is UTC+3, so 15:30:00.005 local is written as 12:30:00.005.
    const QDateTime moscow(QDate(2026, 4, 2), QTime(15, 30, 0, 5), QTimeZone("Europe/Moscow"));
    f.store.saveSession(f.session("s", moscow));
    EXPECT_EQ(f.raw(R"(SELECT updated_at FROM local_session)"), QVariantList{"2026-04-02 12:30:00.005"});
    // QDateTime equality compares instants, so the UTC value read back equals the Moscow-zoned
    // original.
    EXPECT_EQ(f.store.loadSessions().at(0).updatedAt, moscow);
}

TEST(LocalStateStore, SavingASessionAgainUpdatesItAndKeepsItsDraft)
{
    Fixture f;
    f.store.saveSession(f.session("s1"));
    f.store.saveDraft({"s1", "half a thought", at(10, 5)});
    // A nullopt URL clears the stored one. The draft outliving this re-save shows that the session
    // row is updated in place and not removed.
    f.store.saveSession(LocalSessionSnapshot{"s1", "Renamed", std::nullopt, at(10, 10)});

    const auto sessions = f.store.loadSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].title, QStringLiteral("Renamed"));
    EXPECT_EQ(sessions[0].lastRuntimeURL, std::nullopt);
    EXPECT_TRUE(f.store.loadDraft("s1") == (LocalDraftSnapshot{"s1", "half a thought", at(10, 5)}));
}

TEST(LocalStateStore, DraftsAreOnePerSessionAndGoWithTheirSession)
{
    Fixture f;
    f.store.saveSession(f.session("s1"));
    f.store.saveSession(f.session("s2"));
    f.store.saveDraft({"s1", "first", at(10)});
    // session_id is the draft's primary key, so this second save for s1 replaces the first; the
    // count of 1 and the text "second" confirm it.
    f.store.saveDraft({"s1", "second", at(11)});
    f.store.saveDraft({"s2", "other", at(11)});
    EXPECT_EQ(f.raw("SELECT count(*) FROM local_draft WHERE session_id = 's1'"), QVariantList{1});
    EXPECT_EQ(f.store.loadDraft("s1")->text, QStringLiteral("second"));

    // Removing the session removes its draft through ON DELETE CASCADE, while s2's draft stays.
    f.store.deleteSession("s1");
    EXPECT_EQ(f.store.loadDraft("s1"), std::nullopt) << "the cascade removed the draft";
    EXPECT_EQ(f.raw("SELECT session_id FROM local_draft"), QVariantList{"s2"});
    // Deleting an id that was never saved is a silent no-op.
    EXPECT_NO_THROW(f.store.deleteSession("never-saved"));
    EXPECT_EQ(f.store.loadSessions().size(), 1u);
}

TEST(LocalStateStore, ADraftForAnUnknownSessionFailsAndStoresNothing)
{
    Fixture f;
    try {
        // SQLite enforces foreign keys only when a connection enables them, so this failure shows
        // that the store's connection does.
        f.store.saveDraft({"ghost", "text", at(10)});
        FAIL() << "a draft without its session was stored";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.description().contains("FOREIGN KEY constraint failed")) << error.what();
    }
    // The failed insert left no row behind.
    EXPECT_EQ(f.raw("SELECT count(*) FROM local_draft"), QVariantList{0});
}

TEST(LocalStateStore, HostileTextStaysData)
{
    Fixture f;
    // The entries are SQL fragments, quotes, format specifiers, an embedded NUL and the empty
    // string. Each is used as the id, the title and the draft text.
    const QStringList hostile{
        R"(x'); DROP TABLE local_session; --)",
        R"(" OR "1"="1)",
        QStringLiteral("Юникод 🙂 \u0000 nul"),
        R"(%s %n \' \" ; -- /* */)",
        "",
    };
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const QString& text = hostile[i];
        // Entry i is dated minute i, so later entries are newer and loadSessions returns them in
        // reverse order.
        f.store.saveSession(LocalSessionSnapshot{text, text, std::nullopt, at(10, int(i))});
        f.store.saveDraft({text, text, at(10, int(i))});
    }
    const auto sessions = f.store.loadSessions();
    ASSERT_EQ(sessions.size(), std::size_t(hostile.size()));
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const QString& text = hostile[i];
        // Newest first means entry i sits at index size - 1 - i; with five entries, entry 0
        // (minute 0) is at index 4.
        EXPECT_EQ(sessions[std::size_t(hostile.size() - 1 - i)].id, text);
        EXPECT_EQ(sessions[std::size_t(hostile.size() - 1 - i)].title, text);
        const auto draft = f.store.loadDraft(text);
        ASSERT_TRUE(draft.has_value()) << i;
        EXPECT_EQ(draft->text, text);
    }
    // Deleting by the DROP TABLE text removes only that one row; the other four remain.
    f.store.deleteSession(hostile[0]);
    EXPECT_EQ(f.store.loadSessions().size(), std::size_t(hostile.size() - 1));
    // An id shaped like an OR-true condition matches no row.
    EXPECT_EQ(f.store.loadDraft("anything' OR '1'='1"), std::nullopt);
}

TEST(LocalStateStore, ANullIdIsTheEmptyTextNotSqlNull)
{
    Fixture f;
    // Both saves use a null QString id. One row with id = '' shows that both landed on the same
    // empty-text key and that the second save updated it.
    f.store.saveSession(LocalSessionSnapshot{QString(), QString(), std::nullopt, at(10)});
    f.store.saveSession(LocalSessionSnapshot{QString(), "again", std::nullopt, at(11)});
    EXPECT_EQ(f.raw("SELECT count(*) FROM local_session WHERE id = ''"), QVariantList{1});
    EXPECT_EQ(f.store.loadSessions().at(0).title, QStringLiteral("again"));
}

TEST(LocalStateStore, UnreadableRowsAndUrlsAreReportedOrDropped)
{
    Fixture f;
    f.store.saveSession(f.session("s1"));
    // The store reads a stored URL that it cannot use as nullopt instead of failing the whole
    // load.
    f.raw(R"(UPDATE local_session SET last_runtime_url = 'not a url with spaces')");
    EXPECT_EQ(f.store.loadSessions().at(0).lastRuntimeURL, std::nullopt) << "a URL that does not parse reads as absent";

    // An unparsable date is different: it makes the whole load throw DatabaseError.
    f.raw(R"(UPDATE local_session SET updated_at = 'yesterday')");
    EXPECT_THROW(f.store.loadSessions(), DatabaseError);

    // An invalid QDateTime is refused before any write, so the row count stays at 1.
    EXPECT_THROW(f.store.saveSession(LocalSessionSnapshot{"s2", "t", std::nullopt, QDateTime()}), DatabaseError);
    EXPECT_EQ(f.raw("SELECT count(*) FROM local_session"), QVariantList{1}) << "an invalid date is refused before writing";
}

TEST(LocalStateStore, OpeningFailuresEndTheOperationBeforeAnyStatement)
{
    {
        Fixture f;
        // The database path is filled with 4096 bytes that are not an SQLite file, so the first
        // operation fails with DatabaseError.
        QDir().mkpath(f.base + "/QueltCode");
        QFile garbage(f.file());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        EXPECT_THROW(f.store.loadSessions(), DatabaseError);
    }
    {
        Fixture f;
        struct ConfigurationFailed : std::exception {};
        // The configuration factory's own exception reaches the caller unchanged. No file exists
        // afterwards, so configuration runs before the database file is created.
        const LocalStateStore failing{f.base, DatabaseClient{[](const QString&) -> DatabaseConfiguration {
                                          throw ConfigurationFailed();
                                      }}};
        EXPECT_THROW(failing.loadSessions(), ConfigurationFailed);
        EXPECT_FALSE(QFile::exists(f.file()));
    }
    {
        Fixture f;
        // A plain file used as the base folder makes creating the subfolder beneath it fail.
        QFile blocker(f.dir.filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const LocalStateStore blocked{f.dir.filePath("blocker"), DatabaseClient::live()};
        EXPECT_THROW(blocked.loadSessions(), DatabaseError) << "the folder cannot be created under a file";
    }
}

TEST(LocalStateStore, OperationsStartedTogetherOnAFreshFolderAllSucceed)
{
    // Each round is a fresh folder, so every thread's first operation meets the migration.
    for (int round = 0; round < 8; ++round) {
        Fixture f;
        std::mutex lock;
        QStringList failures;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Four threads share one store and each saves its own id, then reads. On a fresh
            // folder, each first operation can meet the migration at the same time as the others.
            threads.emplace_back([&f, &lock, &failures, t] {
                try {
                    f.store.saveSession(f.session(QString::number(t)));
                    (void)f.store.loadSessions();
                } catch (const std::exception& error) {
                    // QStringList is not thread-safe, so appends from several threads go through
                    // the mutex.
                    std::lock_guard guard(lock);
                    failures << QString::fromUtf8(error.what());
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // All threads must succeed, all four rows must exist, and the migration must be recorded
        // exactly once despite the race.
        EXPECT_EQ(failures, QStringList()) << "round " << round;
        EXPECT_EQ(f.store.loadSessions().size(), 4u);
        EXPECT_EQ(f.raw("SELECT count(*) FROM quelt_migrations"), QVariantList{1});
    }
}

} // namespace local_state_store_tests
