/*
 * Builds the engine's private profile in a fixed order. cleanRuntimeProfile creates the profile
 * and XDG folders, deletes stale engine files and re-creates the global configuration folder
 * read-only. The default and developer-mode instruction texts are then copied in, and
 * opencode.json is generated to list them. prepare returns the environment that points the engine
 * at all of it. Each file is compared byte for byte with what would be written and is rewritten
 * only when it differs, through QSaveFile, so an unchanged profile causes no writes. Instruction
 * texts come from the bundle's resources, or else from a fixed path under the workspace root, and
 * every failure is logged rather than thrown.
 */
#include "SidecarInstructionsConfig.h"

#include "Models/OpenCodePromptModel.h"
#include "SidecarConfigurationFactory.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

#include <filesystem>
#include <system_error>

namespace SidecarInstructionsConfig {

namespace {

const QString kTag = QStringLiteral("[Quelt.InstructionsConfig] ");

// The engine's published configuration schema.
const QString kSchemaURL = QStringLiteral("https://opencode.ai/config.json");
// opencodeConfigBytes writes these verbatim as default_agent, as the single entry of
// enabled_providers, and as small_model.
const QString kDefaultAgent = QStringLiteral("build");
const QString kEnabledProvider = QStringLiteral("zai-coding-plan");
const QString kSmallModel = QStringLiteral("zai-coding-plan/glm-4.7-flash");

void logInfo(const QString& text)
{
    qInfo().noquote() << kTag + text;
}

void logWarning(const QString& text)
{
    qWarning().noquote() << kTag + text;
}

// Goes through QFile::encodeName, so a non-ASCII name reaches std::filesystem as the same bytes
// that Qt's own file calls use.
std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString errorText(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

// A path exists when anything is there, a dangling link included.
bool pathExists(const QString& path)
{
    // symlink_status does not follow links, so a dangling link still counts. Any error, such as no
    // permission to look, reports the path as absent, and removeIfExists then leaves it alone.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(fsPath(path), error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

void ensureDirectory(const QString& path)
{
    QDir().mkpath(path);
}

// Deletes a file or a folder with its contents; a link is removed itself, never what it points to.
void removeIfExists(const QString& path)
{
    if (!pathExists(path))
        return;
    // The error_code form of remove_all, so a failure is logged and the next stale name is still
    // tried.
    std::error_code error;
    std::filesystem::remove_all(fsPath(path), error);
    if (error)
        logWarning(QStringLiteral("failed to remove obsolete OpenCode profile file ") + path + QStringLiteral(": ")
                   + errorText(error));
    else
        logInfo(QStringLiteral("removed obsolete OpenCode profile file ") + path);
}

// nullopt when the file cannot be opened; callers compare this optional directly against the bytes
// they are about to write.
std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Writes beside the target, then moves into place. Returns the error text on failure.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // On a short write, cancelWriting discards QSaveFile's temporary file, so the target keeps its
    // old content. commit only renames the finished file into place.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void removeObsoleteOpenCodeProfileFiles(const QString& configDir, const std::map<QString, QString>& xdg)
{
    // Leftovers the engine may create in the profile folder or the XDG folders; each is deleted
    // whole, a folder with its contents. xdg.at cannot throw here because xdgDirectories fills all
    // five keys.
    static const char* const staleNames[] = {
        "package.json", "package-lock.json", "bun.lock",    "bun.lockb",   ".gitignore", "node_modules",
        "opencode.jsonc", "config.json",     "config.jsonc", "tui.json",   "tui.jsonc",
    };
    for (const char* name : staleNames)
        removeIfExists(configDir + QLatin1Char('/') + QLatin1String(name));
    removeIfExists(xdg.at(QStringLiteral("config")) + QStringLiteral("/opencode"));
    removeIfExists(xdg.at(QStringLiteral("home")) + QStringLiteral("/.opencode"));
    removeIfExists(xdg.at(QStringLiteral("home")) + QStringLiteral("/.queltcode"));
    removeIfExists(xdg.at(QStringLiteral("state")) + QStringLiteral("/opencode/plugin-meta.json"));
}

// The engine's global configuration folder stays empty and unwritable, so the engine neither
// writes a configuration there nor installs plugins into it.
void prepareReadOnlyGlobalConfig(const std::map<QString, QString>& xdg)
{
    // removeObsoleteOpenCodeProfileFiles has just deleted this folder, so it is re-created empty
    // here before its permissions are set.
    const QString folder = xdg.at(QStringLiteral("config")) + QStringLiteral("/opencode");
    ensureDirectory(folder);
    using std::filesystem::perms;
    std::error_code error;
    // replace sets exactly 0555, so the owner also loses write access; a failure is only logged.
    std::filesystem::permissions(fsPath(folder),
                                 perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec
                                     | perms::others_read | perms::others_exec,
                                 std::filesystem::perm_options::replace, error);
    if (error)
        logWarning(QStringLiteral("failed to make OpenCode global config read-only ") + folder + QStringLiteral(": ")
                   + errorText(error));
}

std::optional<QString> instructionsSource(const SidecarBundle& bundle, const std::optional<QString>& workspaceRoot,
                                          const QString& name)
{
    // The bundled resource wins. The workspace copy is only a fallback, for example
    // <root>/apple/QueltCodeMac/Resources/DefaultInstructions.md.
    if (auto resource = bundle.resource(name, QStringLiteral("md")))
        return resource;
    if (workspaceRoot) {
        const QString candidate =
            *workspaceRoot + QStringLiteral("/apple/QueltCodeMac/Resources/") + name + QStringLiteral(".md");
        if (QFile::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> defaultInstructionsSource(const SidecarBundle& bundle, const std::optional<QString>& workspaceRoot)
{
    return instructionsSource(bundle, workspaceRoot, QStringLiteral("DefaultInstructions"));
}

bool writeInstructionsFileIfOutOfDate(const QString& configDir, const SidecarBundle& bundle,
                                      const std::optional<QString>& workspaceRoot)
{
    const QString target = configDir + QStringLiteral("/AGENTS.md");
    const auto source = defaultInstructionsSource(bundle, workspaceRoot);
    if (!source) {
        logWarning(QStringLiteral("default prompt not found (bundle=") + bundle.bundlePath + QLatin1Char(')'));
        return false;
    }
    const auto bytes = readBytes(*source);
    if (!bytes) {
        logWarning(QStringLiteral("failed to read default prompt at ") + *source);
        return false;
    }
    // A missing or unreadable target gives nullopt, which never equals the engaged source bytes,
    // so the file is then written. Identical content returns false without touching the file.
    if (readBytes(target) == bytes)
        return false;
    if (auto error = writeAtomically(target, *bytes)) {
        logWarning(QStringLiteral("write prompt failed: ") + *error);
        return false;
    }
    logInfo(QStringLiteral("wrote prompt to ") + target + QStringLiteral(" (") + QString::number(bytes->size())
            + QStringLiteral(" bytes)"));
    return true;
}

bool writeOpencodeConfig(const QString& configDir, const QString& agentsPath, const QStringList& extraInstructionPaths)
{
    // AGENTS.md is always the first instruction path, followed by the developer file when there is
    // one.
    const QByteArray bytes = opencodeConfigBytes(QStringList{agentsPath} + extraInstructionPaths);
    const QString target = configDir + QStringLiteral("/opencode.json");
    if (readBytes(target) == bytes)
        return false;
    if (auto error = writeAtomically(target, bytes)) {
        logWarning(QStringLiteral("write opencode.json failed: ") + *error);
        return false;
    }
    logInfo(QStringLiteral("wrote opencode.json (") + QString::number(bytes.size()) + QStringLiteral(" bytes)"));
    return true;
}

// A JSON string as the system's serializer writes it: "/" escaped, other text kept as UTF-8.
// Encoded whole, so a character outside the Basic Multilingual Plane keeps both of its halves.
QByteArray jsonString(const QString& text)
{
    // Iterates UTF-16 units: surrogate halves take the default branch unchanged, and toUtf8 on the
    // whole string joins them into one four-byte sequence. For example, the text a/b"c becomes
    // "a\/b\"c".
    QString out = QStringLiteral("\"");
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1StringView("\\\""); break;
        case '\\': out += QLatin1StringView("\\\\"); break;
        case '/': out += QLatin1StringView("\\/"); break;
        case '\b': out += QLatin1StringView("\\b"); break;
        case '\f': out += QLatin1StringView("\\f"); break;
        case '\n': out += QLatin1StringView("\\n"); break;
        case '\r': out += QLatin1StringView("\\r"); break;
        case '\t': out += QLatin1StringView("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}

} // namespace

QString configDirectory()
{
    // An empty $HOME is treated as unset. absolutePath and cleanPath normalise a relative or
    // dotted value, so /home/a/../b gives /home/b/.config/queltcode.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = SidecarConfigurationFactory::platformHomeDirectory();
    return QDir::cleanPath(QDir(home).absolutePath() + QStringLiteral("/.config/queltcode"));
}

std::map<QString, QString> xdgDirectories(const QString& configDir)
{
    std::map<QString, QString> out;
    // For configDir /p this gives, for example, config -> /p/xdg/config. std::map iterates these
    // in sorted key order, not in the order of this list.
    for (const char* key : {"home", "config", "data", "cache", "state"})
        out.emplace(QLatin1String(key), configDir + QStringLiteral("/xdg/") + QLatin1String(key));
    return out;
}

QString cleanRuntimeProfile()
{
    const QString configDir = configDirectory();
    // The order matters: folders first, then the stale files, then the global configuration
    // folder. That folder is among the deleted names, so it must be re-created read-only last.
    ensureDirectory(configDir);
    const auto xdg = xdgDirectories(configDir);
    for (const auto& [key, folder] : xdg)
        ensureDirectory(folder);
    removeObsoleteOpenCodeProfileFiles(configDir, xdg);
    prepareReadOnlyGlobalConfig(xdg);
    return configDir;
}

std::optional<QString> developerInstructionsSource(const SidecarBundle& bundle, std::optional<QString> workspaceRoot)
{
    return instructionsSource(bundle, workspaceRoot, QStringLiteral("DeveloperModeInstructions"));
}

std::pair<std::optional<QString>, bool> writeDeveloperInstructionsFile(const QString& target, bool enabled,
                                                                       const SidecarBundle& bundle,
                                                                       std::optional<QString> workspaceRoot)
{
    // Disabled: whatever is at the target is deleted, errors ignored, and no path is returned for
    // opencode.json.
    if (!enabled) {
        if (pathExists(target)) {
            std::error_code ignored;
            std::filesystem::remove(fsPath(target), ignored);
        }
        return {std::nullopt, false};
    }
    const auto source = developerInstructionsSource(bundle, workspaceRoot);
    if (!source) {
        logWarning(QStringLiteral("developer-mode prompt resource missing — toggle has no effect"));
        return {std::nullopt, false};
    }
    const auto bytes = readBytes(*source);
    if (!bytes) {
        logWarning(QStringLiteral("failed to read developer-mode prompt at ") + *source);
        return {std::nullopt, false};
    }
    // Unchanged content still returns the path, so the file stays listed in opencode.json even
    // though nothing was written.
    if (readBytes(target) == bytes)
        return {target, false};
    if (auto error = writeAtomically(target, *bytes)) {
        logWarning(QStringLiteral("write developer-mode prompt failed: ") + *error);
        return {std::nullopt, false};
    }
    logInfo(QStringLiteral("wrote developer-mode prompt to ") + target + QStringLiteral(" (")
            + QString::number(bytes->size()) + QStringLiteral(" bytes)"));
    return {target, true};
}

QByteArray opencodeConfigBytes(const QStringList& instructionPaths)
{
    // Keys are written in ASCII order with " : " between key and value and a two-space indent, so
    // equal inputs give equal bytes and the unchanged-file check in writeOpencodeConfig can hold.
    QByteArray out = "{\n";
    out += "  " + jsonString(QStringLiteral("$schema")) + " : " + jsonString(kSchemaURL) + ",\n";
    out += "  " + jsonString(QStringLiteral("default_agent")) + " : " + jsonString(kDefaultAgent) + ",\n";
    out += "  " + jsonString(QStringLiteral("enabled_providers")) + " : [\n    " + jsonString(kEnabledProvider)
           + "\n  ],\n";
    out += "  " + jsonString(QStringLiteral("instructions")) + " : [\n";
    // For paths {a, b} this writes "a", then "b" each on its own line, with a comma after every
    // entry but the last. An empty list gives an empty array.
    for (qsizetype i = 0; i < instructionPaths.size(); ++i) {
        out += "    " + jsonString(instructionPaths.at(i));
        out += i + 1 < instructionPaths.size() ? ",\n" : "\n";
    }
    out += "  ],\n";
    out += "  " + jsonString(QStringLiteral("model")) + " : " + jsonString(OpenCodePromptModel::defaultCoding().configID()) + ",\n";
    out += "  " + jsonString(QStringLiteral("small_model")) + " : " + jsonString(kSmallModel) + "\n";
    out += "}";
    return out;
}

Result prepare(std::optional<QString> /*userId*/, std::optional<QString> /*accessToken*/,
               std::optional<QString> workspaceRoot, const ProviderKeys& providerKeys, bool developerMode,
               const SidecarBundle& bundle)
{
    Result result;
    // cleanRuntimeProfile runs first, so the instruction files and opencode.json are compared
    // against and written into a freshly laid-out profile.
    const QString configDir = cleanRuntimeProfile();
    result.configDirectory = configDir;
    result.wroteInstructions = writeInstructionsFileIfOutOfDate(configDir, bundle, workspaceRoot);
    const auto [developerPath, wroteDeveloper] = writeDeveloperInstructionsFile(
        configDir + QStringLiteral("/AGENTS.developer.md"), developerMode, bundle, workspaceRoot);
    // Whether the developer file was written is not reported in Result; only its path is used.
    Q_UNUSED(wroteDeveloper);
    QStringList extra;
    if (developerPath)
        extra << *developerPath;
    // opencode.json is regenerated from the current developer path, so toggling developer mode
    // changes its instructions list and therefore its bytes.
    result.wroteConfig = writeOpencodeConfig(configDir, configDir + QStringLiteral("/AGENTS.md"), extra);

    const auto xdg = xdgDirectories(configDir);
    auto& env = result.environment;
    env[QStringLiteral("OPENCODE_CONFIG")] = configDir + QStringLiteral("/opencode.json");
    // HOME and OPENCODE_TEST_HOME both point at the profile's own home folder, so the engine's
    // home-relative lookups land inside the profile.
    env[QStringLiteral("HOME")] = xdg.at(QStringLiteral("home"));
    env[QStringLiteral("OPENCODE_TEST_HOME")] = xdg.at(QStringLiteral("home"));
    env[QStringLiteral("XDG_CONFIG_HOME")] = xdg.at(QStringLiteral("config"));
    env[QStringLiteral("XDG_DATA_HOME")] = xdg.at(QStringLiteral("data"));
    env[QStringLiteral("XDG_CACHE_HOME")] = xdg.at(QStringLiteral("cache"));
    env[QStringLiteral("XDG_STATE_HOME")] = xdg.at(QStringLiteral("state"));
    for (const char* flag : {"OPENCODE_PURE", "OPENCODE_DISABLE_CLAUDE_CODE", "OPENCODE_DISABLE_CLAUDE_CODE_PROMPT",
                             "OPENCODE_DISABLE_CLAUDE_CODE_SKILLS", "OPENCODE_DISABLE_EXTERNAL_SKILLS"})
        env[QLatin1String(flag)] = QStringLiteral("1");
    // A key that is absent or empty is left out of the environment entirely. The zAi key is
    // exported under two variable names.
    const auto addKey = [&env](const char* name, const std::optional<QString>& key) {
        if (key && !key->isEmpty())
            env[QLatin1String(name)] = *key;
    };
    addKey("QUELT_EXA_API_KEY", providerKeys.exa);
    addKey("QUELT_CONTEXT7_API_KEY", providerKeys.context7);
    addKey("QUELT_GEMINI_API_KEY", providerKeys.gemini);
    addKey("QUELT_ZAI_API_KEY", providerKeys.zAi);
    addKey("ZHIPU_API_KEY", providerKeys.zAi);
    return result;
}

} // namespace SidecarInstructionsConfig
