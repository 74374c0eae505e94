/*
 * Checks how the app state canonicalizes local project paths. It trims, cleans and expands "~",
 * and refuses relative paths, cloud URLs, /workspace and the broad home folders. It also checks
 * how these rules shape recent-folder lists and the per-folder cache of chat sessions. The fixture
 * points HOME at a temporary folder and builds a real folder with a symbolic link to it, so tilde
 * expansion, the protected roots and ".." through a link can be checked against known paths. HOME
 * is saved in SetUp and restored in TearDown, so this order of calls matters to the tests that
 * follow.
 */
#include "State/AppFeatureState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace app_feature_path_tests {

using AppFeature::State;

namespace {

// A home folder of our own (HOME points at it for the test) and a real folder tree with a symbolic
// link: <root>/real/inner, and <root>/link -> <root>/real/inner.
class ProjectPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The temporary folder is resolved first, so expected paths built from it compare equal to
        // resolved results even when the temporary folder is itself reached through a link.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        // The real HOME is kept before it is overwritten, for TearDown.
        m_savedHome = qgetenv("HOME");
        m_home = m_root + QStringLiteral("/home/me");
        ASSERT_TRUE(QDir().mkpath(m_home));
        qputenv("HOME", m_home.toUtf8());
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/real/inner")));
        // Creates <root>/link pointing at <root>/real/inner. The ".." cases depend on this link.
        ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/real/inner"), m_root + QStringLiteral("/link")));
    }
    // Restores HOME, so later tests and the rest of the process see the real home again.
    void TearDown() override { qputenv("HOME", m_savedHome); }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_home;
    QByteArray m_savedHome;
};

struct PathCase {
    const char* input; // "<root>" and "<home>" stand for the fixture's folders
    const char* expected; // nullptr: refused
};

// Fills in the placeholders. For example, "<home>/.." becomes m_root followed by "/home/me/..".
QString expand(const char* text, const QString& root, const QString& home)
{
    return QString::fromUtf8(text).replace(QStringLiteral("<root>"), root).replace(QStringLiteral("<home>"), home);
}

TEST_F(ProjectPathTest, CanonicalPathsFollowTheRules)
{
    const PathCase cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"\n\r\n", nullptr},
        {".", nullptr},
        {"app", nullptr},             // relative: depends on the app's own current folder
        {"./app", nullptr},
        {"src/../app", nullptr},
        {"~", nullptr},
        {"~/", nullptr},
        {"~/Desktop", nullptr},
        {"~/Desktop/", nullptr},
        {"~/Documents", nullptr},
        {"~/Downloads", nullptr},
        {"<home>", nullptr},
        {"<home>/", nullptr},
        {"/", nullptr},
        {"//", nullptr},
        {"cloud://x", nullptr},
        {"  cloud://x", nullptr},
        {"/workspace", nullptr},
        {"/workspace/x", nullptr},
        {"~nosuchuser-quelt/a", nullptr}, // unknown user: left as it is, so relative
        {"~/Desktop/app", "<home>/Desktop/app"},
        {"~/workspace/x", "<home>/workspace/x"},
        {"<home>/..", "<root>/home"},
        {" \t/srv/app \n", "/srv/app"},
        {"/srv/./app//src/", "/srv/app/src"},
        {"/srv/app/../lib", "/srv/lib"},
        {"/workspaces/a", "/workspaces/a"},
        {"/workspace-old", "/workspace-old"},
        {"/Workspace/x", "/Workspace/x"},
        {"//workspace/x", "/workspace/x"},
        {"<root>/link/../x", "<root>/real/x"}, // ".." leads to the link target's parent
        {"<root>/link/x", "<root>/link/x"},    // without "..", links are kept
        {"/no-such-quelt/a/../b", "/no-such-quelt/b"},
    };
    // On a mismatch, the message shows the raw input and, for refusals, the value that came back
    // instead.
    for (const auto& c : cases) {
        const QString input = expand(c.input, m_root, m_home);
        const auto result = State::canonicalLocalProjectPath(input);
        if (c.expected)
            EXPECT_EQ(result, std::optional(expand(c.expected, m_root, m_home))) << c.input;
        else
            EXPECT_EQ(result, std::nullopt) << c.input << " gave " << result.value_or(QString()).toStdString();
    }
}

// HOME points at the fixture here, so the expected home comes from the user database. That shows
// "~name" is looked up there and not taken from HOME.
TEST_F(ProjectPathTest, TildeUserNamesThatUsersHome)
{
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    const QString name = QString::fromLocal8Bit(me->pw_name);
    // The passwd home is cleaned so that a trailing slash or similar does not break the
    // comparison.
    const QString home = QDir::cleanPath(QString::fromLocal8Bit(me->pw_dir));
    EXPECT_EQ(State::canonicalLocalProjectPath(QLatin1Char('~') + name + QStringLiteral("/quelt-project")),
              std::optional(home + QStringLiteral("/quelt-project")));
}

// The roots are derived from the current HOME, in this order: "/", home, then its Desktop,
// Documents and Downloads.
TEST_F(ProjectPathTest, TheProtectedRootsAreTheBroadFoldersOfTheCurrentHome)
{
    EXPECT_EQ(projectPath::broadProtectedWorkspaceRoots(),
              (QStringList{QStringLiteral("/"), m_home, m_home + QStringLiteral("/Desktop"),
                           m_home + QStringLiteral("/Documents"), m_home + QStringLiteral("/Downloads")}));
}

TEST_F(ProjectPathTest, RecentFolderListsAreCanonicalDistinctAndLimited)
{
    const QStringList mixed{QStringLiteral("~/a"), m_home + QStringLiteral("/a/"), QStringLiteral("/b"), QString(),
                            QStringLiteral("cloud://c"), QStringLiteral("/b")};
    EXPECT_EQ(State::canonicalLocalProjectPaths(mixed, 5), (QStringList{m_home + QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(State::canonicalLocalProjectPaths({}, 5), QStringList());

    QStringList seven;
    for (int i = 1; i <= 7; ++i)
        seven << QStringLiteral("/p%1").arg(i);
    // With seven paths, a limit of 5 keeps the first five and a limit of 1 keeps the first; 0 and
    // -1 set no limit.
    EXPECT_EQ(State::canonicalLocalProjectPaths(seven, 5), seven.mid(0, 5));
    EXPECT_EQ(State::canonicalLocalProjectPaths(seven, 1), seven.mid(0, 1));
    EXPECT_EQ(State::canonicalLocalProjectPaths(seven, 0), seven);
    EXPECT_EQ(State::canonicalLocalProjectPaths(seven, -1), seven);
}

TEST_F(ProjectPathTest, OpeningAFolderMovesItToTheFrontOfTheRecentList)
{
    const QStringList recent{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d"),
                             QStringLiteral("/e")};
    // "/c/" is canonicalized to "/c", removed from its old place and put first; the others keep
    // their order.
    EXPECT_EQ(State::withRecentFolder(QStringLiteral("/c/"), recent),
              (QStringList{QStringLiteral("/c"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/d"),
                           QStringLiteral("/e")}));
    // A new folder goes first, and the list stays at five entries here, so "/e" drops off the end.
    EXPECT_EQ(State::withRecentFolder(QStringLiteral("/f"), recent),
              (QStringList{QStringLiteral("/f"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                           QStringLiteral("/d")}));
}

// Builds a session with only an id. The directory and creation time are filled in only when given,
// so "no directory" and "no time" cases can be made.
OCSession session(const char* id, std::optional<const char*> directory = std::nullopt,
                  std::optional<double> created = std::nullopt)
{
    OCSession s;
    s.id = QString::fromUtf8(id);
    if (directory)
        s.directory = QString::fromUtf8(*directory);
    if (created)
        s.time = OCTime{created, std::nullopt};
    return s;
}

// Reduces sessions to their ids, so lists compare by id only.
QStringList ids(const QList<OCSession>& sessions)
{
    QStringList out;
    for (const auto& s : sessions)
        out << s.id;
    return out;
}

// Each session is placed under its own directory when that directory is accepted. "own" moves to
// /b. "mounted" has a refused /workspace directory, so it falls back to its key /a, next to
// "keyed", which has no directory. "~/h" becomes <home>/h. Under the refused cloud key, "cloudy"
// is dropped while "rescued" survives under /srv/x. "homeless" is dropped with the refused home
// key, and /empty yields no entry.
TEST_F(ProjectPathTest, SessionsCacheRegroupsUnderEachSessionsOwnFolder)
{
    const std::map<QString, std::vector<OCSession>> cache{
        {QStringLiteral("/a"), {session("own", "/b/"), session("keyed"), session("mounted", "/workspace/a")}},
        {QStringLiteral("~/h"), {session("tilde")}},
        {QStringLiteral("cloud://x"), {session("cloudy"), session("rescued", "/srv/x")}},
        {m_home, {session("homeless")}},
        {QStringLiteral("/empty"), {}},
    };
    const SessionsByFolder result = State::canonicalSessionsCache(cache);
    EXPECT_EQ(result.keys(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/srv/x"),
                                          m_home + QStringLiteral("/h")}));
    EXPECT_EQ(ids(result.value(QStringLiteral("/a"))), (QStringList{QStringLiteral("keyed"), QStringLiteral("mounted")}));
    EXPECT_EQ(ids(result.value(QStringLiteral("/b"))), QStringList{QStringLiteral("own")});
    EXPECT_EQ(ids(result.value(QStringLiteral("/srv/x"))), QStringList{QStringLiteral("rescued")});
    EXPECT_EQ(ids(result.value(m_home + QStringLiteral("/h"))), QStringList{QStringLiteral("tilde")});
}

TEST_F(ProjectPathTest, SessionsCachePlacesEachSessionOnceInKeyOrder)
{
    // The same id under two keys: the first key in order wins, whatever order the map was filled in.
    const std::map<QString, std::vector<OCSession>> cache{
        {QStringLiteral("/z"), {session("s")}},
        {QStringLiteral("/m"), {session("s")}},
    };
    const SessionsByFolder result = State::canonicalSessionsCache(cache);
    // std::map iterates "/m" before "/z", so the session lands under /m only. An empty cache, or a
    // key with an empty list, gives an empty result.
    EXPECT_EQ(result.keys(), QStringList{QStringLiteral("/m")});
    EXPECT_TRUE(State::canonicalSessionsCache({}).isEmpty());
    EXPECT_TRUE(State::canonicalSessionsCache({{QStringLiteral("/a"), {}}}).isEmpty());
}

// Creation times are 5, none, 9 and 5. So "c" (9) comes first, then "a" and "d" (both 5) in input
// order, and "b" without a time goes last.
TEST_F(ProjectPathTest, SessionsCacheListsAreNewestFirstAndStable)
{
    const std::map<QString, std::vector<OCSession>> cache{
        {QStringLiteral("/a"), {session("a", {}, 5), session("b"), session("c", {}, 9), session("d", {}, 5)}},
    };
    EXPECT_EQ(ids(State::canonicalSessionsCache(cache).value(QStringLiteral("/a"))),
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")}));
}

} // namespace

} // namespace app_feature_path_tests
