/*
 * Tests SessionsCacheStore, which keeps one JSON file of OCSession values per workspace key, plus
 * an index.json of raw keys, in a sessions folder. A fixture points XDG_DATA_HOME at a temporary
 * folder so that the live store writes there. Helpers read, overwrite and back-date files to fake
 * damage, stale indexes and interrupted saves. The tests check the slug and file-name rule,
 * separate files per key, index order and rebuilding, tolerance of damaged files, and that the
 * test value keeps nothing.
 */
#include "Persistence/SessionsCacheStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sessions_cache_store_tests {

namespace {

// Points the app's support folder at a temporary folder for the test's lifetime.
class SessionsCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous value is saved so that TearDown can put it back for later tests in the same
        // process.
        m_saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_saved); }

    // This path repeats the store's layout under the redirected data folder; tests use it to reach
    // index.json and to check whether the folder exists.
    QString folder() const { return m_dir.path() + "/QueltCode/sessions"; }
    QByteArray read(const QString& path) const
    {
        QFile file(path);
        // A missing or unreadable file reads as an empty array, which tests treat like a damaged
        // file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Dates the list file of `key` the given seconds back.
    void age(const QString& key, int seconds) const
    {
        // QFileDevice::setFileTime needs an open file, hence the read-only open. Back-dating sets
        // the modification order that the stale-index rebuild relies on.
        QFile file(SessionsCacheStore::cacheURL(key));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
    }

    // The store is built before SetUp changes XDG_DATA_HOME, so these tests rely on it finding its
    // folder at each call rather than at construction.
    SessionsCacheStore store = SessionsCacheStore::live();

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

OCSession session(const QString& id, const QString& title)
{
    // The title doubles as the last path segment, and the time has a fractional part so that JSON
    // round trips are checked for precision.
    return OCSession{id, title, OCTime{1767225600000.5, std::nullopt}, std::nullopt, "/home/me/" + title};
}

} // namespace

TEST(SessionsCacheSlug, FollowsTheReadableSlugRule)
{
    const struct {
        QString key;
        QString slug;
    } cases[] = {
        {"/Users/Me/My Project", "_users_me_myproject"},
        {"   ", "default"},
        {"", "default"},
        {"/home/me/Проекты/Сайт", "_home_me__"},
        {QString("/caf") + QChar(u'e') + QChar(0x0301) + "/x", "_caf_x"},
        {"/tmp/a.b_c-d+e", "_tmp_a.b_c-de"},
        {"/Emoji🙂/Ok", "_emoji_ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionsCacheStore::workspaceSlug(c.key), c.slug) << c.key.toStdString();

    const QString longKey = QString(300, QLatin1Char('a'));
    // Slugs are capped at 120 characters.
    EXPECT_EQ(SessionsCacheStore::workspaceSlug(longKey), QString(120, QLatin1Char('a')));
}

TEST(SessionsCacheSlug, EveryKeyHasItsOwnFile)
{
    const QString dir = "/cache";
    const QString file = SessionsCacheStore::cacheURL("/Users/Me/My Project", dir);
    // A file name is the slug, a dash, 16 more characters and ".json"; the 16 characters keep keys
    // with equal slugs apart.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("_users_me_myproject-"));
    EXPECT_TRUE(file.endsWith(".json"));
    EXPECT_EQ(QFileInfo(file).fileName().size(), QString("_users_me_myproject-").size() + 16 + 5);

    // "/a/b" and "/a_b" share the slug "_a_b", both Cyrillic paths give "_home_me__", and the 300-
    // and 301-letter keys are both cut to 120, yet each pair gets two files.
    EXPECT_NE(SessionsCacheStore::cacheURL("/a/b", dir), SessionsCacheStore::cacheURL("/a_b", dir));
    EXPECT_NE(SessionsCacheStore::cacheURL("/home/me/Проекты/Сайт", dir), SessionsCacheStore::cacheURL("/home/me/Проекты/Бот", dir));
    EXPECT_NE(SessionsCacheStore::cacheURL(QString(300, 'a'), dir), SessionsCacheStore::cacheURL(QString(301, 'a'), dir));
    // The suffix also stops a key named "index" from landing on index.json.
    EXPECT_NE(QFileInfo(SessionsCacheStore::cacheURL("index", dir)).fileName(), QStringLiteral("index.json"));

    const QString composed = QString::fromUtf8("/home/me/Café");
    // NFC and NFD forms of one key map to the same file, so the suffix is computed from a
    // normalized key.
    EXPECT_EQ(SessionsCacheStore::cacheURL(composed, dir),
              SessionsCacheStore::cacheURL(composed.normalized(QString::NormalizationForm_D), dir))
        << "canonically equivalent keys are one folder";
}

TEST_F(SessionsCacheTest, TwoCyrillicFoldersKeepSeparateLists)
{
    const QString site = "/home/me/Проекты/Сайт";
    const QString bot = "/home/me/Проекты/Бот";
    const std::vector<OCSession> siteSessions{session("s1", "Сайт"), session("s2", "Landing")};
    const std::vector<OCSession> botSessions{session("b1", "Бот")};
    store.save(site, siteSessions);
    store.save(bot, botSessions);

    EXPECT_TRUE(store.load(site) == siteSessions);
    EXPECT_TRUE(store.load(bot) == botSessions);
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.at(site) == siteSessions);
    EXPECT_TRUE(all.at(bot) == botSessions);

    // Each list file records its raw key and keeps the sessions in the order they were saved.
    const QJsonObject file = QJsonDocument::fromJson(read(SessionsCacheStore::cacheURL(site))).object();
    EXPECT_EQ(file["key"].toString(), site);
    EXPECT_EQ(file["sessions"].toArray().size(), 2);
    EXPECT_EQ(file["sessions"].toArray()[0].toObject()["id"].toString(), QStringLiteral("s1"));
    // Two list files plus index.json make three files.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3) << "two list files and the index";
}

TEST_F(SessionsCacheTest, TheIndexListsRawKeysOnceInTheOrderOfTheirFirstSave)
{
    const QString nfc = QString::fromUtf8("/home/me/Café");
    store.save("/b", {session("1", "b")});
    store.save(nfc, {session("2", "cafe")});
    store.save("/b", {session("3", "b again")});
    store.save(nfc.normalized(QString::NormalizationForm_D), {session("4", "cafe again")});

    // The index records a key only at its first save, so "/b" appears once. The NFD save of "Café"
    // adds nothing and the NFC text saved first stays.
    EXPECT_EQ(QJsonDocument::fromJson(read(folder() + "/index.json")).array(), QJsonArray({"/b", nfc}));
    EXPECT_EQ(SessionsCacheStore::loadKeyIndex(), (QStringList{"/b", nfc}));
    // The NFD save wrote to the same file, so loading the NFC key returns its session "4".
    EXPECT_EQ(store.load(nfc).at(0).id, QStringLiteral("4"));
    EXPECT_EQ(store.load("/b").at(0).id, QStringLiteral("3"));
}

TEST_F(SessionsCacheTest, EmptyListsAreKeptButLeftOutOfLoadAll)
{
    store.save("/a", {session("1", "a")});
    // Saving an empty list still writes the file, but loadAll leaves keys with no sessions out of
    // its map.
    store.save("/a", {});
    store.save("/b", {session("2", "b")});
    EXPECT_TRUE(store.load("/a").empty());
    EXPECT_TRUE(QFile::exists(SessionsCacheStore::cacheURL("/a")));
    const auto all = store.loadAll();
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(all.count("/b"), 1u);
}

TEST_F(SessionsCacheTest, LoadingAnUnsavedKeyCreatesNothing)
{
    // Reading never creates the folder.
    EXPECT_TRUE(store.load("/never").empty());
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(SessionsCacheTest, ADamagedListFileReadsAsEmptyAndLosesNothingElse)
{
    store.save("/a", {session("1", "a")});
    store.save("/b", {session("2", "b")});
    // The damage is invalid JSON, a session without an id, and a bare array without the key
    // wrapper. Each one empties only "/a", never "/b".
    for (const QByteArray& damage : {QByteArray("{not json"), QByteArray(R"({"key":"/a","sessions":[{"title":"no id"}]})"),
                                     QByteArray(R"([{"id":"bare array"}])")}) {
        write(SessionsCacheStore::cacheURL("/a"), damage);
        EXPECT_TRUE(store.load("/a").empty()) << damage.constData();
        const auto all = store.loadAll();
        EXPECT_EQ(all.size(), 1u);
        EXPECT_EQ(all.at("/b").at(0).id, QStringLiteral("2"));
    }
    // A later save overwrites the damaged file normally.
    store.save("/a", {session("3", "a")});
    EXPECT_EQ(store.load("/a").at(0).id, QStringLiteral("3"));
}

TEST_F(SessionsCacheTest, AFileOfAnotherKeyIsNotTakenForThisOne)
{
    store.save("/a", {session("1", "a")});
    QDir().mkpath(folder());
    // The copy still records "/a" as its key, so loading "/z" ignores it rather than trusting the
    // file name.
    QFile::copy(SessionsCacheStore::cacheURL("/a"), SessionsCacheStore::cacheURL("/z"));
    EXPECT_TRUE(store.load("/z").empty());
}

TEST_F(SessionsCacheTest, ADamagedOrLostIndexIsRebuiltFromTheListFiles)
{
    store.save("/a", {session("1", "a")});
    store.save("/b", {session("2", "b")});
    const QString index = folder() + "/index.json";

    // The index is damaged with a non-string entry, with text that is not JSON, and by being
    // deleted. Each time, loadAll still finds both lists through the list files.
    for (const QByteArray& damage : {QByteArray("[\"/a\", 3]"), QByteArray("garbage"), QByteArray()}) {
        if (damage.isEmpty())
            QFile::remove(index);
        else
            write(index, damage);
        const auto all = store.loadAll();
        EXPECT_EQ(all.size(), 2u) << damage.constData();

        // The next save writes a full index again, listing all three keys.
        store.save("/c", {session("3", "c")});
        const QStringList keys = SessionsCacheStore::loadKeyIndex();
        EXPECT_EQ(keys.size(), 3) << damage.constData();
        EXPECT_TRUE(keys.contains("/a") && keys.contains("/b") && keys.contains("/c"));
        EXPECT_EQ(store.loadAll().size(), 3u);
        // Removing "/c" and writing a good index restores the starting state for the next kind of
        // damage.
        QFile::remove(SessionsCacheStore::cacheURL("/c"));
        write(index, R"(["/a","/b"])");
    }
}

// A save killed between writing its list file and the index, or two writers each adding their own
// key to the index they read, leave a readable index that misses list files on disk.
TEST_F(SessionsCacheTest, AStaleIndexHidesNoListFile)
{
    const QString index = folder() + "/index.json";
    const struct {
        QByteArray index;
        QStringList keys;
    } cases[] = {
        {R"(["/a"])", {"/a", "/b", "/c"}},
        {R"(["/c"])", {"/c", "/a", "/b"}},
        {R"([])", {"/a", "/b", "/c"}},
        {R"(["/gone","/b"])", {"/gone", "/b", "/a", "/c"}},
    };
    // Keys the index lists come first, in its order, followed by list files it misses, oldest
    // first. For ["/gone","/b"] that gives /gone, /b, then /a (30 s old), then /c (10 s old).
    // "/gone" stays although it has no file.
    for (const auto& c : cases) {
        QDir(folder()).removeRecursively();
        store.save("/a", {session("1", "a")});
        store.save("/b", {session("2", "b")});
        store.save("/c", {});
        // Oldest file first among the ones the index misses.
        age("/a", 30);
        age("/b", 20);
        age("/c", 10);
        write(index, c.index);

        const auto all = store.loadAll();
        // "/c" holds an empty list, so it is in the index but not in loadAll.
        EXPECT_EQ(all.size(), 2u) << c.index.constData();
        EXPECT_EQ(all.count("/a") ? all.at("/a").at(0).id : QString(), QStringLiteral("1")) << c.index.constData();
        EXPECT_EQ(all.count("/b") ? all.at("/b").at(0).id : QString(), QStringLiteral("2")) << c.index.constData();
        EXPECT_EQ(SessionsCacheStore::loadKeyIndex(), c.keys) << c.index.constData();

        // The next save, of a key already listed or not, writes the index whole again.
        store.save("/b", {session("3", "b")});
        QStringList stored;
        for (const QJsonValue& key : QJsonDocument::fromJson(read(index)).array())
            stored << key.toString();
        // Rereading the rewritten file must give the same order loadKeyIndex reports, and the
        // sorted compare shows that no key was lost or added.
        EXPECT_EQ(SessionsCacheStore::loadKeyIndex(), stored) << c.index.constData();
        stored.sort();
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(stored, expected) << c.index.constData();
    }
}

TEST_F(SessionsCacheTest, AFailedWriteLeavesTheOldFileAndStillListsTheKey)
{
    store.save("/a", {session("1", "a")});
    // A folder where the list file of "/b" belongs makes its write fail.
    QDir().mkpath(SessionsCacheStore::cacheURL("/b"));
    // The failed write does not throw. load("/b") reads as empty, yet the index still lists "/b"
    // after "/a".
    store.save("/b", {session("2", "b")});
    EXPECT_TRUE(store.load("/b").empty());
    EXPECT_EQ(SessionsCacheStore::loadKeyIndex(), (QStringList{"/a", "/b"}));
    EXPECT_EQ(store.load("/a").at(0).id, QStringLiteral("1"));
}

TEST(SessionsCacheStoreTestValue, KeepsNothing)
{
    // testValue accepts saves but stores nothing, so every read is empty.
    const SessionsCacheStore store = SessionsCacheStore::testValue();
    store.save("/a", {OCSession{"1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
    EXPECT_TRUE(store.load("/a").empty());
    EXPECT_TRUE(store.loadAll().empty());
}

} // namespace sessions_cache_store_tests
