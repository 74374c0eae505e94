#pragma once

#include "DatabaseClient.h"
#include "LocalStateRecords.h"

#include <optional>
#include <vector>

// Sessions and their drafts in the local SQLite file. Every operation opens the database afresh,
// migrates it, runs one read or one write transaction on the caller's thread and closes it again.
// Failures throw DatabaseError (or the configuration's own error) unchanged.
struct LocalStateStore {
    QString appSupportDirectory;
    DatabaseClient databaseClient;

    // Newest first by updatedAt.
    std::vector<LocalSessionSnapshot> loadSessions() const;
    // Updates the row in place (so its draft survives) or inserts it.
    void saveSession(const LocalSessionSnapshot& session) const;
    // The session's draft goes with it through the foreign key; an unknown id is no error.
    void deleteSession(const QString& id) const;
    std::optional<LocalDraftSnapshot> loadDraft(const QString& sessionID) const;
    // Fails for a session that is not stored (foreign key).
    void saveDraft(const LocalDraftSnapshot& draft) const;
};
