#pragma once

#include "Async/DescribedError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// A failure of the local SQLite store: the folder, the connection, the migration or a statement.
// The text names the step and SQLite's own message (which never quotes the values bound).
class DatabaseError : public DescribedError {
public:
    DatabaseError(QString step, QSqlError sqlError = {});

    const QString& step() const { return m_step; }
    const QSqlError& sqlError() const { return m_sqlError; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_step;
    QSqlError m_sqlError;
    QByteArray m_what;
};

// How a connection is opened. Foreign keys are always enforced: the store relies on them.
struct DatabaseConfiguration {
    int busyTimeoutMs = 5000;
};

// One open, migrated connection, used on the thread that opened it; closed and unregistered when
// the last holder lets it go.
class DatabaseConnection {
public:
    explicit DatabaseConnection(QString connectionName);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    QSqlDatabase database() const;

private:
    QString m_name;
};

// Locates, opens and migrates the local database file "QueltCode/quelt.sqlite".
struct DatabaseClient {
    // Called with the base folder (not the store's own folder); may throw.
    std::function<DatabaseConfiguration(const QString& baseFolder)> makeConfiguration;

    static DatabaseClient live();

    // <baseFolder>/QueltCode/quelt.sqlite
    static QString databaseURL(const QString& baseFolder);

    // Creates the folder, opens (creating) the file and runs the pending migrations. Throws
    // DatabaseError, or whatever makeConfiguration throws.
    std::shared_ptr<DatabaseConnection> makeWriter(const QString& baseFolder) const;
};
