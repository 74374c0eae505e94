/*
 * Tests that the development launch configuration built from an environment, a home folder, a
 * current folder and an app bundle picks the right engine, credentials, loopback host, numeric
 * settings and working directory. Each test builds a FactoryFixture, which lays out folders inside
 * a temporary directory and can install a stub engine or workspace markers, then turns variables
 * into a ProcessInfo through info(). make() passes that ProcessInfo to the factory. Rejected input
 * is expected to throw SidecarBootstrapError of kind processLaunchFailed. The alias Factory names
 * the input type, not the factory itself.
 */
#include "Sidecar/SidecarConfigurationFactory.h"
#include "SidecarTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sidecar_configuration_factory_tests {

namespace {

using Factory = SidecarConfigurationFactory::ProcessInfo;

// A home folder, a current folder and an app bundle, all in one temporary folder.
struct FactoryFixture {
    // Must stay declared first: the initializers of home, current and bundle call root.filePath,
    // and members are initialized in declaration order.
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString current = root.filePath(QStringLiteral("cwd"));
    QString bundle = root.filePath(QStringLiteral("app"));

    FactoryFixture()
    {
        QDir().mkpath(home);
        QDir().mkpath(current);
        // The engine is looked for under bundle/Resources, so only that subfolder is created here;
        // the engine file itself comes from installEngine.
        QDir().mkpath(bundle + QStringLiteral("/Resources"));
    }

    // Writes a shell-script stub; passing false drops the owner execute bit, so a test can cover
    // an engine that exists but cannot be run.
    void installEngine(bool executable = true) const
    {
        const QString path = bundle + QStringLiteral("/Resources/opencode");
        sidecar_test::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
    }

    // Creates packages/opencode/package.json under folder; the workspace search tests expect a
    // folder holding this file to be taken as the workspace root.
    void placeMarker(const QString& folder) const
    {
        QDir().mkpath(folder + QStringLiteral("/packages/opencode"));
        sidecar_test::writeFile(folder + QStringLiteral("/packages/opencode/package.json"), "{}");
    }

    // Starts from an empty QProcessEnvironment rather than the real process environment, so
    // variables set on the test machine cannot change the results.
    Factory info(std::initializer_list<std::pair<const char*, const char*>> variables = {}) const
    {
        QProcessEnvironment environment;
        for (const auto& [name, value] : variables)
            environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        return Factory{environment, home, current, SidecarBundle::at(bundle, bundle + QStringLiteral("/Resources"))};
    }
};

// Every test goes through this one entry point, so the cases differ only in the ProcessInfo they
// pass.
SidecarLaunchConfiguration make(const Factory& info)
{
    return SidecarConfigurationFactory::defaultOpencodeDevelopmentConfiguration(info);
}

} // namespace

TEST(SidecarConfigurationFactory, DefaultsWithTheBundledEngine)
{
    FactoryFixture f;
    f.installEngine();
    const SidecarLaunchConfiguration c = make(f.info());
    EXPECT_EQ(c.executablePath, f.bundle + QStringLiteral("/Resources/opencode"));
    EXPECT_EQ(c.arguments, QStringList{QStringLiteral("serve")});
    EXPECT_EQ(c.hostname, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(c.preferredPort.has_value());
    EXPECT_EQ(c.username, QStringLiteral("queltcode"));
    EXPECT_EQ(c.healthcheckPath, QStringLiteral("/global/health"));
    EXPECT_EQ(c.startupTimeoutSeconds, 20.0);
    EXPECT_EQ(c.healthcheckIntervalMilliseconds, 250u);
    EXPECT_EQ(c.startupRetryBudget, 5);
    // The generated token is expected in upper-case UUID form: 8-4-4-4-12 hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(c.launchToken)
                    .hasMatch());
    // Exactly two variables are expected, so the engine gets its credentials and nothing else from
    // the caller's environment.
    EXPECT_EQ(c.environment.size(), 2u);
    EXPECT_TRUE(c.environment.at(QStringLiteral("OPENCODE_SERVER_PASSWORD")) == c.launchToken);
    EXPECT_EQ(c.environment.at(QStringLiteral("OPENCODE_SERVER_USERNAME")), QStringLiteral("queltcode"));
    // With no preferred port the boot arguments end in --port 0.
    EXPECT_EQ(c.bootArguments(), (QStringList{"serve", "--hostname", "127.0.0.1", "--port", "0"}));
    // No workspace anywhere: the home folder.
    EXPECT_EQ(c.workingDirectory, f.home);

    // A second build must draw a fresh token, and so a different basic authorization header.
    const SidecarLaunchConfiguration again = make(f.info());
    EXPECT_FALSE(again.launchToken == c.launchToken);
    EXPECT_FALSE(again.basicAuthorizationHeader() == c.basicAuthorizationHeader());
}

TEST(SidecarConfigurationFactory, PasswordFromTheEnvironmentButNeverEmpty)
{
    FactoryFixture f;
    f.installEngine();
    const auto given = make(f.info({{"QUELT_SIDECAR_PASSWORD", "pw-from-env"}}));
    EXPECT_TRUE(given.launchToken == QStringLiteral("pw-from-env"));
    EXPECT_TRUE(given.environment.at(QStringLiteral("OPENCODE_SERVER_PASSWORD")) == QStringLiteral("pw-from-env"));
    // An empty password would leave the engine open to anyone on the machine.
    const auto empty = make(f.info({{"QUELT_SIDECAR_PASSWORD", ""}}));
    // 36 is the length of the generated UUID form (32 hex digits plus 4 hyphens), showing the
    // empty value was replaced rather than used.
    EXPECT_EQ(empty.launchToken.size(), 36);
    EXPECT_TRUE(empty.environment.at(QStringLiteral("OPENCODE_SERVER_PASSWORD")) == empty.launchToken);
}

TEST(SidecarConfigurationFactory, NumbersFromTheEnvironment)
{
    FactoryFixture f;
    f.installEngine();
    struct Case {
        const char* name;
        const char* value;
        std::function<void(const SidecarLaunchConfiguration&)> check;
    };
    // Each case sets one variable. A value that does not parse keeps the default: "eighty" and
    // "8080 " give no port, "-5" leaves 250 ms, "soon" leaves 20 s, an empty retry budget leaves
    // 5. "+2" still parses as 2. An empty username, unlike an empty password, is kept as empty.
    const std::vector<Case> cases = {
        {"QUELT_SIDECAR_PORT", "8080",
         [](const auto& c) {
             EXPECT_EQ(c.preferredPort, 8080);
             EXPECT_EQ(c.bootArguments().mid(3), (QStringList{"--port", "8080"}));
         }},
        {"QUELT_SIDECAR_PORT", "eighty", [](const auto& c) { EXPECT_FALSE(c.preferredPort.has_value()); }},
        {"QUELT_SIDECAR_PORT", "8080 ",
         [](const auto& c) {
             EXPECT_FALSE(c.preferredPort.has_value());
             EXPECT_EQ(c.bootArguments().last(), QStringLiteral("0"));
         }},
        {"QUELT_SIDECAR_PORT", "-3", [](const auto& c) { EXPECT_EQ(c.preferredPort, -3); }},
        {"QUELT_SIDECAR_INTERVAL_MS", "-5", [](const auto& c) { EXPECT_EQ(c.healthcheckIntervalMilliseconds, 250u); }},
        {"QUELT_SIDECAR_INTERVAL_MS", "40", [](const auto& c) { EXPECT_EQ(c.healthcheckIntervalMilliseconds, 40u); }},
        {"QUELT_SIDECAR_TIMEOUT_SECONDS", "1.5", [](const auto& c) { EXPECT_EQ(c.startupTimeoutSeconds, 1.5); }},
        {"QUELT_SIDECAR_TIMEOUT_SECONDS", "soon", [](const auto& c) { EXPECT_EQ(c.startupTimeoutSeconds, 20.0); }},
        {"QUELT_SIDECAR_RETRY_BUDGET", "0", [](const auto& c) { EXPECT_EQ(c.startupRetryBudget, 0); }},
        {"QUELT_SIDECAR_RETRY_BUDGET", "+2", [](const auto& c) { EXPECT_EQ(c.startupRetryBudget, 2); }},
        {"QUELT_SIDECAR_RETRY_BUDGET", "", [](const auto& c) { EXPECT_EQ(c.startupRetryBudget, 5); }},
        {"QUELT_SIDECAR_USERNAME", "", [](const auto& c) { EXPECT_EQ(c.username, QString()); }},
        {"QUELT_SIDECAR_HEALTH_PATH", "/ping",
         [](const auto& c) { EXPECT_EQ(c.healthcheckPath, QStringLiteral("/ping")); }},
        {"QUELT_WORKSPACE_ROOT", "/does/not/exist",
         [](const auto& c) { EXPECT_EQ(c.workingDirectory, QStringLiteral("/does/not/exist")); }},
        // Read only together with QUELT_SIDECAR_EXECUTABLE.
        {"QUELT_SIDECAR_ARGS", "  web   --x ", [](const auto& c) { EXPECT_EQ(c.arguments, QStringList{"serve"}); }},
        {"QUELT_SIDECAR_WORKDIR", "/elsewhere", [](const auto& c) { EXPECT_NE(c.workingDirectory, "/elsewhere"); }},
    };
    // The environment is replaced for each case, so no setting from an earlier case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        QProcessEnvironment environment;
        environment.insert(QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        Factory info = f.info();
        info.environment = environment;
        c.check(make(info));
    }
}

// Only the three exact loopback names are accepted; any other value throws, naming the variable
// and the word loopback in the description.
TEST(SidecarConfigurationFactory, EngineListensOnLoopbackOnly)
{
    FactoryFixture f;
    f.installEngine();
    EXPECT_EQ(make(f.info()).hostname, QStringLiteral("127.0.0.1"));
    for (const char* loopback : {"127.0.0.1", "::1", "localhost"})
        EXPECT_EQ(make(f.info({{"QUELT_SIDECAR_HOSTNAME", loopback}})).hostname, QString::fromUtf8(loopback)) << loopback;

    // These cover wildcard addresses, an empty value, a LAN address, a public name, a trailing
    // space and a name that only begins with localhost.
    for (const char* other : {"0.0.0.0", "::", "", "192.168.1.5", "example.com", "127.0.0.1 ", "localhost.evil.test"}) {
        SCOPED_TRACE(other);
        try {
            make(f.info({{"QUELT_SIDECAR_HOSTNAME", other}}));
            // Reached only if make() did not throw.
            ADD_FAILURE() << "expected a failure";
        } catch (const SidecarBootstrapError& error) {
            EXPECT_EQ(error.kind(), SidecarBootstrapError::Kind::processLaunchFailed);
            EXPECT_TRUE(error.description().contains(QStringLiteral("QUELT_SIDECAR_HOSTNAME"))) << error.what();
            EXPECT_TRUE(error.description().contains(QStringLiteral("loopback"))) << error.what();
        }
    }
}

// Setting QUELT_SIDECAR_EXECUTABLE skips the bundle lookup entirely, so no engine needs to be
// installed.
TEST(SidecarConfigurationFactory, ExecutableOverride)
{
    FactoryFixture f; // no engine in the bundle: the override still works
    const auto plain = make(f.info({{"QUELT_SIDECAR_EXECUTABLE", "/usr/local/bin/engine"}}));
    EXPECT_EQ(plain.executablePath, QStringLiteral("/usr/local/bin/engine"));
    EXPECT_EQ(plain.arguments, QStringList{QStringLiteral("serve")});

    const auto full = make(f.info({{"QUELT_SIDECAR_EXECUTABLE", "/usr/local/bin/engine"},
                                   {"QUELT_SIDECAR_ARGS", "  web \t --flag  "},
                                   {"QUELT_SIDECAR_WORKDIR", "/srv/work"}}));
    // The argument string is split on runs of spaces and tabs, with leading and trailing blanks
    // dropped.
    EXPECT_EQ(full.arguments, (QStringList{"web", "--flag"}));
    EXPECT_EQ(full.workingDirectory, QStringLiteral("/srv/work"));

    const auto blank = make(f.info({{"QUELT_SIDECAR_EXECUTABLE", "/x"}, {"QUELT_SIDECAR_ARGS", "   "}}));
    // A whitespace-only argument string yields no arguments at all rather than falling back to
    // "serve".
    EXPECT_TRUE(blank.arguments.isEmpty());

    // With a bundled engine now present, the override is still expected to take precedence.
    f.installEngine();
    const auto overBundle = make(f.info({{"QUELT_SIDECAR_EXECUTABLE", "/x"}}));
    EXPECT_EQ(overBundle.executablePath, QStringLiteral("/x"));
}

TEST(SidecarConfigurationFactory, MissingEngineFailsNamingTheBundlePath)
{
    FactoryFixture f;
    // First pass has no engine file, second has one without the execute bit; both must give the
    // same message naming the expected path and the install script.
    for (bool present : {false, true}) {
        if (present)
            f.installEngine(false); // there but not executable
        try {
            make(f.info());
            ADD_FAILURE() << "expected a failure";
        } catch (const SidecarBootstrapError& error) {
            EXPECT_EQ(error.kind(), SidecarBootstrapError::Kind::processLaunchFailed);
            EXPECT_EQ(error.description(), QStringLiteral("Failed to launch sidecar process. OpenCode engine not bundled at ")
                                               + f.bundle + QStringLiteral("/Resources/opencode. Install it with scripts/install-engine.sh ")
                                               + f.bundle + QStringLiteral("/Resources (scripts/start.sh installs it too)."));
        }
    }
}

// Each block uses its own fixture, so markers from one scenario cannot affect another.
TEST(SidecarConfigurationFactory, WorkspaceRootSearch)
{
    {
        FactoryFixture f;
        f.installEngine();
        f.placeMarker(f.home + QStringLiteral("/Developer/quelt-code"));
        f.placeMarker(f.home + QStringLiteral("/Documents/Code/quelt-code"));
        // With markers in both places, Documents/Code is expected over Developer.
        EXPECT_EQ(make(f.info()).workingDirectory, f.home + QStringLiteral("/Documents/Code/quelt-code"));
    }
    {
        FactoryFixture f;
        f.installEngine();
        f.placeMarker(f.home + QStringLiteral("/Projects/quelt-code"));
        // A marker under Projects alone is found as well.
        EXPECT_EQ(make(f.info()).workingDirectory, f.home + QStringLiteral("/Projects/quelt-code"));
    }
    {
        FactoryFixture f;
        f.installEngine();
        f.placeMarker(f.current);
        const QString deep = f.current + QStringLiteral("/a/b");
        QDir().mkpath(deep);
        Factory info = f.info();
        info.currentDirectory = deep;
        // Starting two levels below a marked folder, the search is expected to walk up to that
        // folder.
        EXPECT_EQ(make(info).workingDirectory, f.current);
        // The explicit root wins over everything.
        info.environment.insert(QStringLiteral("QUELT_WORKSPACE_ROOT"), QStringLiteral("/chosen"));
        // The factory does not check that the chosen root exists, as the /does/not/exist case
        // above also shows.
        EXPECT_EQ(make(info).workingDirectory, QStringLiteral("/chosen"));
    }
}

} // namespace sidecar_configuration_factory_tests
