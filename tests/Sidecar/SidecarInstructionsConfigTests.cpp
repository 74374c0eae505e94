// The key store and the engine profile share one ProviderKeys: both headers build in one file.
#include "Security/ProviderKeys.h"
#include "Sidecar/SidecarConfigurationFactory.h"
#include "Sidecar/SidecarInstructionsConfig.h"
#include "SidecarTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sidecar_instructions_config_tests {

namespace Profile = SidecarInstructionsConfig;
using sidecar_test::readFile;
using sidecar_test::ScopedEnv;
using sidecar_test::writeFile;

namespace {

// A temporary HOME and a bundle whose resources hold the two instruction texts.
struct ProfileFixture {
    // QTemporaryDir deletes everything when the fixture ends. home is declared before homeEnv so
    // it is initialised before homeEnv reads it, and HOME points there for the fixture's lifetime.
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString resources = root.filePath(QStringLiteral("app/Resources"));
    ScopedEnv homeEnv{"HOME", home.toUtf8()};
    QString profile = home + QStringLiteral("/.config/queltcode");

    // The default text is always written; the developer text is written only when asked, so tests
    // can cover a bundle that lacks it.
    ProfileFixture(bool withDeveloperText = true)
    {
        QDir().mkpath(home);
        QDir().mkpath(resources);
        writeFile(resources + QStringLiteral("/DefaultInstructions.md"), "# Default\nBe careful.\n");
        if (withDeveloperText)
            writeFile(resources + QStringLiteral("/DeveloperModeInstructions.md"), "# Developer\nShow commands.\n");
    }

    SidecarBundle bundle() const { return SidecarBundle::at(root.filePath(QStringLiteral("app")), resources); }

    // The three leading arguments are left empty and the keys default to none, so only developer
    // mode and keys vary between tests.
    Profile::Result prepare(bool developerMode = false, Profile::ProviderKeys keys = {}) const
    {
        return Profile::prepare(std::nullopt, std::nullopt, std::nullopt, keys, developerMode, bundle());
    }
};

// Returns 0 when stat fails, so a missing file compares as inode 0 instead of raising an error.
ino_t inode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_ino;
}

// The JSON writer writes '/' as "\/", as the expected $schema line shows, so expected paths must
// be escaped the same way.
QByteArray escaped(const QString& path)
{
    return path.toUtf8().replace("/", "\\/");
}

} // namespace

// A first preparation creates the xdg folders and an empty read-only config folder, copies the
// default text to AGENTS.md, and writes opencode.json with both write flags set.
TEST(SidecarInstructionsConfig, FirstPrepareLaysOutTheProfile)
{
    ProfileFixture f;
    const Profile::Result result = f.prepare();
    EXPECT_EQ(result.configDirectory, f.profile);
    EXPECT_TRUE(result.wroteInstructions);
    EXPECT_TRUE(result.wroteConfig);
    for (const char* folder : {"xdg/home", "xdg/config", "xdg/data", "xdg/cache", "xdg/state"})
        EXPECT_TRUE(QFileInfo(f.profile + QLatin1Char('/') + QLatin1String(folder)).isDir()) << folder;

    const QString readOnly = f.profile + QStringLiteral("/xdg/config/opencode");
    ASSERT_TRUE(QFileInfo(readOnly).isDir());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(readOnly).constData(), &info), 0);
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the mode must be
    // exactly 0555.
    EXPECT_EQ(info.st_mode & 07777, 0555u);
    EXPECT_TRUE(QDir(readOnly).isEmpty());

    EXPECT_EQ(readFile(f.profile + QStringLiteral("/AGENTS.md")), QByteArray("# Default\nBe careful.\n"));
    EXPECT_FALSE(QFile::exists(f.profile + QStringLiteral("/AGENTS.developer.md")));

    // Exact bytes: keys in alphabetical order, two-space indentation, no final newline, and a
    // single instruction path.
    const QByteArray expected = "{\n"
                                "  \"$schema\" : \"https:\\/\\/opencode.ai\\/config.json\",\n"
                                "  \"default_agent\" : \"build\",\n"
                                "  \"enabled_providers\" : [\n"
                                "    \"zai-coding-plan\"\n"
                                "  ],\n"
                                "  \"instructions\" : [\n"
                                "    \"" + escaped(f.profile + QStringLiteral("/AGENTS.md")) + "\"\n"
                                "  ],\n"
                                "  \"model\" : \"zai-coding-plan\\/glm-5.1\",\n"
                                "  \"small_model\" : \"zai-coding-plan\\/glm-4.7-flash\"\n"
                                "}";
    EXPECT_EQ(readFile(f.profile + QStringLiteral("/opencode.json")), expected);
    // And it is JSON the engine can read.
    const QJsonObject parsed = json::parse(expected).toObject();
    EXPECT_EQ(parsed.value("model").toString(), QStringLiteral("zai-coding-plan/glm-5.1"));
}

// Repeating a preparation with the same inputs reports no writes and leaves every file in place.
TEST(SidecarInstructionsConfig, SecondPrepareChangesNothing)
{
    ProfileFixture f;
    f.prepare(true);
    const QStringList files = {QStringLiteral("/AGENTS.md"), QStringLiteral("/AGENTS.developer.md"),
                               QStringLiteral("/opencode.json")};
    std::map<QString, std::pair<ino_t, QByteArray>> before;
    for (const QString& file : files)
        before[file] = {inode(f.profile + file), readFile(f.profile + file)};

    const Profile::Result second = f.prepare(true);
    EXPECT_FALSE(second.wroteInstructions);
    EXPECT_FALSE(second.wroteConfig);
    // A rewrite replaces the file with a new one; the same inode means it was left alone.
    for (const QString& file : files) {
        EXPECT_EQ(inode(f.profile + file), before[file].first) << file.toStdString();
        EXPECT_EQ(readFile(f.profile + file), before[file].second) << file.toStdString();
    }
}

// With developer mode on, AGENTS.md is listed first and the developer file second. Turning it off
// rewrites only the config, deletes the developer file and leaves AGENTS.md alone.
TEST(SidecarInstructionsConfig, DeveloperModeOnAndOff)
{
    ProfileFixture f;
    const auto on = f.prepare(true);
    EXPECT_EQ(readFile(f.profile + QStringLiteral("/AGENTS.developer.md")), QByteArray("# Developer\nShow commands.\n"));
    QJsonArray instructions = json::parse(readFile(f.profile + QStringLiteral("/opencode.json"))).toObject().value("instructions").toArray();
    ASSERT_EQ(instructions.size(), 2);
    EXPECT_EQ(instructions.at(0).toString(), f.profile + QStringLiteral("/AGENTS.md"));
    EXPECT_EQ(instructions.at(1).toString(), f.profile + QStringLiteral("/AGENTS.developer.md"));

    const auto off = f.prepare(false);
    EXPECT_TRUE(off.wroteConfig);
    EXPECT_FALSE(off.wroteInstructions);
    EXPECT_FALSE(QFile::exists(f.profile + QStringLiteral("/AGENTS.developer.md")));
    instructions = json::parse(readFile(f.profile + QStringLiteral("/opencode.json"))).toObject().value("instructions").toArray();
    EXPECT_EQ(instructions.size(), 1);
}

// Developer mode is asked for, but the bundle has no developer text: an existing file is kept as
// it is and left out of the list.
TEST(SidecarInstructionsConfig, DeveloperModeWithoutItsTextKeepsAnOlderFileUnlisted)
{
    ProfileFixture f(false);
    QDir().mkpath(f.profile);
    writeFile(f.profile + QStringLiteral("/AGENTS.developer.md"), "old");
    f.prepare(true);
    EXPECT_EQ(readFile(f.profile + QStringLiteral("/AGENTS.developer.md")), QByteArray("old"));
    const QJsonArray instructions =
        json::parse(readFile(f.profile + QStringLiteral("/opencode.json"))).toObject().value("instructions").toArray();
    EXPECT_EQ(instructions.size(), 1);
}

// With no default text, an existing AGENTS.md is not overwritten, yet it is still listed first.
TEST(SidecarInstructionsConfig, MissingDefaultTextLeavesAgentsAloneButListsIt)
{
    ProfileFixture f;
    QFile::remove(f.resources + QStringLiteral("/DefaultInstructions.md"));
    QDir().mkpath(f.profile);
    writeFile(f.profile + QStringLiteral("/AGENTS.md"), "kept");
    const auto result = f.prepare();
    EXPECT_FALSE(result.wroteInstructions);
    EXPECT_EQ(readFile(f.profile + QStringLiteral("/AGENTS.md")), QByteArray("kept"));
    const QJsonArray instructions =
        json::parse(readFile(f.profile + QStringLiteral("/opencode.json"))).toObject().value("instructions").toArray();
    EXPECT_EQ(instructions.at(0).toString(), f.profile + QStringLiteral("/AGENTS.md"));
}

// Preparation removes the engine's leftovers (the node_modules tree, bun.lockb, tui.json,
// xdg/home/.opencode and plugin-meta.json) and empties xdg/config/opencode, while unrelated files
// stay.
TEST(SidecarInstructionsConfig, StaleEngineFilesAreRemovedOthersStay)
{
    ProfileFixture f;
    QDir().mkpath(f.profile + QStringLiteral("/node_modules/pkg"));
    writeFile(f.profile + QStringLiteral("/node_modules/pkg/index.js"), "x");
    writeFile(f.profile + QStringLiteral("/bun.lockb"), "x");
    writeFile(f.profile + QStringLiteral("/notes.txt"), "mine");
    QDir().mkpath(f.profile + QStringLiteral("/xdg/config/opencode"));
    writeFile(f.profile + QStringLiteral("/xdg/config/opencode/opencode.jsonc"), "{}");
    QDir().mkpath(f.profile + QStringLiteral("/xdg/home/.opencode"));
    QDir().mkpath(f.profile + QStringLiteral("/xdg/state/opencode"));
    writeFile(f.profile + QStringLiteral("/xdg/state/opencode/plugin-meta.json"), "{}");
    writeFile(f.profile + QStringLiteral("/xdg/state/opencode/kept.json"), "{}");
    // A stale name that is a link: the link goes, what it points to stays.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("precious")), "keep me");
    ASSERT_TRUE(QFile::link(outside.path(), f.profile + QStringLiteral("/tui.json")));

    f.prepare();
    for (const char* gone : {"node_modules", "bun.lockb", "tui.json", "xdg/home/.opencode", "xdg/state/opencode/plugin-meta.json"})
        EXPECT_FALSE(QFileInfo(f.profile + QLatin1Char('/') + QLatin1String(gone)).exists()) << gone;
    // exists() follows links, so this isSymLink check confirms that the link itself was removed.
    EXPECT_FALSE(QFileInfo(f.profile + QStringLiteral("/tui.json")).isSymLink());
    EXPECT_TRUE(QDir(f.profile + QStringLiteral("/xdg/config/opencode")).isEmpty());
    EXPECT_EQ(readFile(f.profile + QStringLiteral("/notes.txt")), QByteArray("mine"));
    EXPECT_TRUE(QFile::exists(f.profile + QStringLiteral("/xdg/state/opencode/kept.json")));
    EXPECT_EQ(readFile(outside.filePath(QStringLiteral("precious"))), QByteArray("keep me"));
}

TEST(SidecarInstructionsConfig, EnvironmentPointsAtTheProfileAndCarriesTheKeys)
{
    ProfileFixture f;
    const auto bare = f.prepare();
    // HOME and OPENCODE_TEST_HOME both point into the profile, so the engine never sees the user's
    // real home.
    const std::map<QString, QString> fixed = {
        {"OPENCODE_CONFIG", f.profile + "/opencode.json"},
        {"HOME", f.profile + "/xdg/home"},
        {"OPENCODE_TEST_HOME", f.profile + "/xdg/home"},
        {"XDG_CONFIG_HOME", f.profile + "/xdg/config"},
        {"XDG_DATA_HOME", f.profile + "/xdg/data"},
        {"XDG_CACHE_HOME", f.profile + "/xdg/cache"},
        {"XDG_STATE_HOME", f.profile + "/xdg/state"},
        {"OPENCODE_PURE", "1"},
        {"OPENCODE_DISABLE_CLAUDE_CODE", "1"},
        {"OPENCODE_DISABLE_CLAUDE_CODE_PROMPT", "1"},
        {"OPENCODE_DISABLE_CLAUDE_CODE_SKILLS", "1"},
        {"OPENCODE_DISABLE_EXTERNAL_SKILLS", "1"},
    };
    EXPECT_EQ(bare.environment, fixed);

    // The cases show the four key slots in order as exa, context7, gemini and zai. The zai key
    // sets two variables, an empty zai key adds nothing, and values pass verbatim, surrounding
    // spaces included.
    const struct {
        Profile::ProviderKeys keys;
        std::map<QString, QString> added;
    } cases[] = {
        {{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("zk")},
         {{"QUELT_ZAI_API_KEY", "zk"}, {"ZHIPU_API_KEY", "zk"}}},
        {{std::nullopt, std::nullopt, std::nullopt, QString()}, {}},
        {{QStringLiteral("ek"), QStringLiteral(" ck "), QStringLiteral("gk"), std::nullopt},
         {{"QUELT_EXA_API_KEY", "ek"}, {"QUELT_CONTEXT7_API_KEY", " ck "}, {"QUELT_GEMINI_API_KEY", "gk"}}},
    };
    for (const auto& c : cases) {
        std::map<QString, QString> expected = fixed;
        expected.insert(c.added.begin(), c.added.end());
        // Compared without printing: the values are keys.
        EXPECT_TRUE(f.prepare(false, c.keys).environment == expected);
    }
}

// A trailing slash in HOME gives no doubled slash, and an empty HOME falls back to
// platformHomeDirectory.
TEST(SidecarInstructionsConfig, ProfileFolderFollowsHome)
{
    {
        ScopedEnv home("HOME", QByteArray("/some/where/"));
        EXPECT_EQ(Profile::configDirectory(), QStringLiteral("/some/where/.config/queltcode"));
    }
    {
        ScopedEnv home("HOME", QByteArray(""));
        EXPECT_EQ(Profile::configDirectory(),
                  SidecarConfigurationFactory::platformHomeDirectory() + QStringLiteral("/.config/queltcode"));
    }
}

TEST(SidecarInstructionsConfig, ShippedInstructionTextsAreFound)
{
    // Points at the resources in the source tree, so the shipped default and developer texts must
    // both be found there.
    const SidecarBundle bundle = SidecarBundle::at(QStringLiteral(QUELT_SOURCE_RESOURCES_DIR) + QStringLiteral("/.."),
                                                   QStringLiteral(QUELT_SOURCE_RESOURCES_DIR));
    EXPECT_TRUE(bundle.resource(QStringLiteral("DefaultInstructions"), QStringLiteral("md")).has_value());
    EXPECT_TRUE(Profile::developerInstructionsSource(bundle, std::nullopt).has_value());
}

TEST(SidecarInstructionsConfig, ConfigKeepsEveryCharacterOfThePaths)
{
    // These paths hold characters outside the BMP, accented and CJK letters, and a quote,
    // backslash, tab and control character; all must survive the JSON round trip, and no '?' means
    // nothing was replaced.
    const QString paths[] = {
        QString::fromUtf8("/home/\xF0\x9F\x98\x80 me/.config/queltcode/AGENTS.md"), // outside the BMP
        QString::fromUtf8("/home/J\xC3\xA9r\xC3\xB4me/\xE6\x97\xA5\xE6\x9C\xAC/AGENTS.md"),
        QStringLiteral("/home/a\"b\\c\td\x01" "e/AGENTS.md"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = Profile::opencodeConfigBytes({path});
        EXPECT_FALSE(bytes.contains('?'));
        const QJsonArray instructions = json::parse(bytes).toObject().value("instructions").toArray();
        ASSERT_EQ(instructions.size(), 1);
        EXPECT_EQ(instructions.at(0).toString(), path);
    }

    // Through a whole preparation, with the home folder itself holding the emoji.
    QTemporaryDir root;
    // Here HOME itself holds an emoji, so the path also passes through the environment's byte
    // encoding and back.
    const QString home = root.filePath(QString::fromUtf8("\xF0\x9F\x90\xB1 home"));
    QDir().mkpath(home);
    ScopedEnv homeEnv("HOME", home.toUtf8());
    const QString resources = root.filePath(QStringLiteral("Resources"));
    QDir().mkpath(resources);
    writeFile(resources + QStringLiteral("/DefaultInstructions.md"), "# Default\n");
    Profile::prepare(std::nullopt, std::nullopt, std::nullopt, {}, false, SidecarBundle::at(root.path(), resources));
    const QByteArray written = readFile(home + QStringLiteral("/.config/queltcode/opencode.json"));
    const QString listed = json::parse(written).toObject().value("instructions").toArray().at(0).toString();
    EXPECT_EQ(listed, home + QStringLiteral("/.config/queltcode/AGENTS.md"));
    // The listed path names the AGENTS.md that was actually written.
    EXPECT_TRUE(QFile::exists(listed));
}

} // namespace sidecar_instructions_config_tests
