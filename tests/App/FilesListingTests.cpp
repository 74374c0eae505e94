// The pure rules of the project browser.

#include "Files/FilesListing.h"

#include <gtest/gtest.h>

namespace files_listing_tests {

using FilesListing::Crumb;

// The chat's own directory is used only when the selected chat exists and its directory is not
// empty. Otherwise, including an unknown chat id, the workspace path is returned.
TEST(FilesListing, TheListedFolderIsTheChatsOwnElseTheProjects)
{
    AppFeature::State state;
    state.workspacePath = QStringLiteral("/srv/shop");
    EXPECT_EQ(FilesListing::activeChatDirectory(state), QStringLiteral("/srv/shop"));

    OCSession withFolder{QStringLiteral("a")};
    withFolder.directory = QStringLiteral("/srv/shop/api");
    OCSession emptyFolder{QStringLiteral("b")};
    emptyFolder.directory = QString();
    state.sessions = {withFolder, emptyFolder};
    state.selection = AppFeature::Selection::chat(QStringLiteral("a"));
    EXPECT_EQ(FilesListing::activeChatDirectory(state), QStringLiteral("/srv/shop/api"));
    state.selection = AppFeature::Selection::chat(QStringLiteral("b"));
    EXPECT_EQ(FilesListing::activeChatDirectory(state), QStringLiteral("/srv/shop"));
    state.selection = AppFeature::Selection::chat(QStringLiteral("gone"));
    EXPECT_EQ(FilesListing::activeChatDirectory(state), QStringLiteral("/srv/shop"));
}

TEST(FilesListing, DirectoriesComeFirstThenNamesInCollationOrder)
{
    // Helper for listing entries that carry no size.
    const auto node = [](const char* path, const char* type) {
        return OCFileNode{QString::fromLatin1(path), QString::fromLatin1(type), std::nullopt};
    };
    // Directories sort before files. Within each group names compare by the English collation, so
    // "a.md" precedes "A.md" and "Alpha/" precedes "zeta/" regardless of case.
    const std::vector<OCFileNode> listed{node("b.txt", "file"), node("A.md", "file"), node("zeta/", "directory"),
                                         node("Alpha/", "directory"), node("x/b.txt", "file"), node("a.md", "file")};
    QStringList order;
    for (const auto& entry : FilesListing::sorted(listed, QLocale(QLocale::English, QLocale::UnitedStates)))
        order << entry.path;
    // "x/b.txt" and "b.txt" share a name and keep the engine's order.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Alpha/"), QStringLiteral("zeta/"), QStringLiteral("a.md"), QStringLiteral("A.md"),
                                  QStringLiteral("b.txt"), QStringLiteral("x/b.txt")}));
}

TEST(FilesListing, IconsByExtension)
{
    // Extensions match case-insensitively, as "SWIFT" and "PNG" show. Names without a known
    // extension, such as Makefile, .gitignore, docx and a folder path, fall back to the plain
    // document symbol.
    const std::pair<const char*, const char*> cases[] = {
        {"README.md", "doc.text"},           {"Main.SWIFT", "chevron.left.forwardslash.chevron.right"},
        {"app.tsx", "chevron.left.forwardslash.chevron.right"}, {"package.json", "curlybraces"},
        {"index.html", "globe"},             {"logo.PNG", "photo"},
        {"clip.mov", "film"},                {"song.m4a", "music.note"},
        {"spec.pdf", "doc.richtext"},        {"archive.tar.gz", "archivebox"},
        {"Makefile", "doc"},                 {"notes.docx", "doc"},
        {".gitignore", "doc"},               {"src/", "doc"},
    };
    for (const auto& [name, symbol] : cases)
        EXPECT_EQ(FilesListing::iconForFile(QString::fromLatin1(name)), QString::fromLatin1(symbol)) << name;
}

TEST(FilesListing, CrumbsAndTheCurrentOne)
{
    // The root "." has no crumbs at all.
    EXPECT_TRUE(FilesListing::pathSegments(QStringLiteral(".")).isEmpty());
    EXPECT_EQ(FilesListing::pathSegments(QStringLiteral("src/app")),
              (QList<Crumb>{{QStringLiteral("src"), QStringLiteral("src")}, {QStringLiteral("src/app"), QStringLiteral("app")}}));
    // Empty segments from doubled or trailing slashes are dropped, so "a//b/" gives the crumbs "a"
    // and "a/b".
    const auto doubled = FilesListing::pathSegments(QStringLiteral("a//b/"));
    ASSERT_EQ(doubled, (QList<Crumb>{{QStringLiteral("a"), QStringLiteral("a")}, {QStringLiteral("a/b"), QStringLiteral("b")}}));
    // The doubled slash in the listed path is not normalised by this check, so the last crumb of
    // "a//b/" does not count as current.
    EXPECT_FALSE(FilesListing::isCurrentCrumb(doubled[1], QStringLiteral("a//b/")));
    // The engine's trailing "/" on a folder does not make its crumb another folder.
    EXPECT_TRUE(FilesListing::isCurrentCrumb({QStringLiteral("src"), QStringLiteral("src")}, QStringLiteral("src/")));
    EXPECT_TRUE(FilesListing::isCurrentCrumb({QStringLiteral("src/app"), QStringLiteral("app")}, QStringLiteral("src/app")));
    // A crumb for a parent folder is not current while a deeper folder is listed.
    EXPECT_FALSE(FilesListing::isCurrentCrumb({QStringLiteral("src"), QStringLiteral("src")}, QStringLiteral("src/app/")));
}

TEST(FilesListing, SizesAsFilesAreMeasured)
{
    // Units are decimal, with 1,000 bytes per KB, and kilobytes are whole numbers: 1,234 bytes
    // shows as 1 KB. 999,999 bytes is shown as 1 MB, and zero reads as "Zero KB". Russian output
    // uses its own unit words and a comma decimal separator.
    const std::tuple<qint64, const char*, const char*> cases[] = {
        {0, "Zero KB", "0 КБ"},
        {1, "1 byte", "1 байт"},
        {999, "999 bytes", "999 байт"},
        {1'000, "1 KB", "1 КБ"},
        {1'234, "1 KB", "1 КБ"},
        {48'213, "48 KB", "48 КБ"},
        {999'999, "1 MB", "1 МБ"},
        {1'500'000, "1.5 MB", "1,5 МБ"},
        {20'000'000, "20 MB", "20 МБ"},
        {2'250'000'000, "2.25 GB", "2,25 ГБ"},
    };
    for (const auto& [bytes, english, russian] : cases) {
        EXPECT_EQ(FilesListing::formattedSize(bytes, AppLanguage::en), QString::fromUtf8(english)) << bytes;
        EXPECT_EQ(FilesListing::formattedSize(bytes, AppLanguage::ru), QString::fromUtf8(russian)) << bytes;
    }
}

TEST(FilesListing, LocalPathsStayInsideTheListedFolder)
{
    // A path resolves only when the directory is an absolute local path and the joined, normalised
    // result stays strictly inside it. "src/../../proj-secrets/key" is rejected even though
    // "/Users/me/proj-secrets" starts with the directory's text. The directory itself ("." or ""),
    // an empty directory, a URL-like or relative directory and /workspace/proj are rejected as
    // well.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/Users/me/proj", "./README.md", "/Users/me/proj/README.md"},
        {"/Users/me/proj", "src/a.ts", "/Users/me/proj/src/a.ts"},
        {"/Users/me/proj/", "src//a.ts", "/Users/me/proj/src/a.ts"},
        {"/Users/me/proj", "src/../b.ts", "/Users/me/proj/b.ts"},
        {"/Users/me/proj", "../other/x", nullptr},
        {"/Users/me/proj", "src/../../proj-secrets/key", nullptr},
        {"/Users/me/proj", "..", nullptr},
        {"/Users/me/proj", ".", nullptr},
        {"/Users/me/proj", "", nullptr},
        {"", "README.md", nullptr},
        {"cloud://x/proj", "README.md", nullptr},
        {"/workspace/proj", "README.md", nullptr},
        {"relative/proj", "README.md", nullptr},
    };
    for (const auto& [directory, path, expected] : cases) {
        const auto local = FilesListing::localPath(QString::fromLatin1(directory), QString::fromLatin1(path));
        if (expected)
            EXPECT_EQ(local, QString::fromLatin1(expected)) << directory << " " << path;
        else
            EXPECT_EQ(local, std::nullopt) << directory << " " << path;
    }
}

} // namespace files_listing_tests
