#pragma once

#include "Models/OCSession.h"

#include <QStringList>

#include <functional>
#include <map>
#include <vector>

// The engine's session list of every project folder, kept on disk so the sidebar can show all
// folders' chats at once, even before the engine runs. One JSON file per folder in the "sessions"
// folder of the app's support folder, plus "index.json" listing the keys (the folders' canonical
// paths) in the order of their first save.
//
// A list file is {"key": <the raw key>, "sessions": [OCSession...]}, named after a readable slug
// of the key and a short hash of it, so two folders never share a file even when their slugs
// agree (non-Latin names slug to almost nothing). Nothing fails: unreadable files read as empty,
// failed writes leave the old file in place. Files are replaced atomically. Not thread-safe: the
// reducer calls it on the main thread, one call at a time.
struct SessionsCacheStore {
    std::function<std::vector<OCSession>(const QString& key)> load;
    std::function<void(const QString& key, const std::vector<OCSession>& sessions)> save;
    std::function<std::map<QString, std::vector<OCSession>>()> loadAll;

    // Files under sessionsDirectory().
    static SessionsCacheStore live();
    // Files under the given folder.
    static SessionsCacheStore inDirectory(const QString& directory);
    // Loads nothing and saves nothing.
    static SessionsCacheStore testValue();

    // <app support>/QueltCode/sessions
    static QString sessionsDirectory();

    // Lowercased, "/" turned into "_", only a-z 0-9 . _ - kept (a character with a combining mark
    // goes whole), "default" when nothing is left, at most 120 characters.
    static QString workspaceSlug(const QString& key);
    // "<slug>-<16 hex digits of the key's SHA-256>.json" in `directory`.
    static QString cacheURL(const QString& key, const QString& directory = sessionsDirectory());
    static QString keyIndexURL(const QString& directory = sessionsDirectory());

    // The index's keys, then the keys of the list files it misses (oldest file first): the files
    // are the truth, so a missing, damaged or stale index hides no folder's list.
    static QStringList loadKeyIndex(const QString& directory = sessionsDirectory());
    // Adds the key at the end unless an equal key (canonically equivalent Unicode counts) is listed;
    // an index that misses list files is written whole again.
    static void appendKeyIndexEntry(const QString& key, const QString& directory = sessionsDirectory());
};
