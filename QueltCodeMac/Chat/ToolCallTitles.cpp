/*
 * Derives the English text and symbols shown for a tool call from its message part. It produces
 * the status symbol and tone, the tool icon, a title built per tool from its input and metadata,
 * an optional subtitle from `toolDetails`, and whether the card has details. Paths are shown
 * relative to a base folder: the workspace, or the current folder when the workspace is empty.
 * Work directories outside the base are shown against the home folder as "~". Tool names are
 * compared lowercased. Fields are read through `inputField` and `metadataField`, which yield
 * nullopt whenever the tool state, its input or its metadata is missing.
 */
#include "ToolCallTitles.h"

#include "Models/OCShellStop.h"

#include <QDir>
#include <QStringList>

namespace ToolCallTitles {

namespace {

QString lowercasedTool(const OCMessagePart& part)
{
    // A missing tool name gives an empty string, which matches no named case.
    return part.tool.value_or(QString()).toLower();
}

const OCToolInput* input(const OCMessagePart& part)
{
    // The pointer refers into `part` and is valid only while that part lives.
    return part.toolState && part.toolState->input ? &*part.toolState->input : nullptr;
}

const OCToolMetadata* metadata(const OCMessagePart& part)
{
    return part.toolState && part.toolState->metadata ? &*part.toolState->metadata : nullptr;
}

// Reads one optional member through a member pointer, for example `inputField(part,
// &OCToolInput::filePath)`.
template <class T>
std::optional<T> inputField(const OCMessagePart& part, std::optional<T> OCToolInput::*field)
{
    const OCToolInput* in = input(part);
    return in ? in->*field : std::nullopt;
}

template <class T>
std::optional<T> metadataField(const OCMessagePart& part, std::optional<T> OCToolMetadata::*field)
{
    const OCToolMetadata* meta = metadata(part);
    return meta ? meta->*field : std::nullopt;
}

bool nonEmpty(const std::optional<QString>& text)
{
    // A missing value and an empty string both count as absent.
    return text && !text->isEmpty();
}

} // namespace

QString trimmingSpaces(const QString& text)
{
    // Only tabs and Unicode space separators are trimmed; newlines stay. For example, "WebFetch "
    // with no URL becomes "WebFetch".
    auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

namespace {

QString basePath(const Folders& folders)
{
    // An empty workspace path falls back to the current folder.
    return QDir::cleanPath(folders.workspacePath.isEmpty() ? folders.currentPath : folders.workspacePath);
}

// An absolute path stays; any other is taken under the base.
QString resolved(const QString& path, const QString& base)
{
    // `cleanPath` resolves "." and "..". For example, base "/w" and path "src/../a.txt" give
    // "/w/a.txt".
    return QDir::cleanPath(path.startsWith(u'/') ? path : base + u'/' + path);
}

bool isUnder(const QString& path, const QString& folder)
{
    // Requires a slash after the folder, so "/w2" is not under "/w", and a folder is not under
    // itself.
    return path.startsWith(folder + u'/');
}

} // namespace

Folders Folders::live(const QString& workspacePath)
{
    // The current and home folders are read when this is called, not when they are later used.
    return Folders{workspacePath, QDir::currentPath(), QDir::homePath()};
}

StatusSymbol statusSymbol(const OCMessagePart& part, bool isActive)
{
    const QString status = part.toolState ? part.toolState->status : QString();
    // A running call is orange either way: dashed while its message is active, an exclamation mark
    // once it is not.
    if (status == u"running")
        return {isActive ? QStringLiteral("circle.dashed") : QStringLiteral("exclamationmark.circle"), StatusTone::orange};
    // The engine records a command it stopped as completed; it neither succeeded nor failed.
    if (shellStopNote(part))
        return {QStringLiteral("stop.circle.fill"), StatusTone::secondary};
    if (status == u"completed")
        return {QStringLiteral("checkmark.circle.fill"), StatusTone::green};
    if (status == u"error")
        return {QStringLiteral("xmark.circle.fill"), StatusTone::red};
    // A missing or unrecognised status.
    return {QStringLiteral("circle.dashed"), StatusTone::secondary};
}

QString toolIcon(const OCMessagePart& part)
{
    // The first row whose names contain the lowercased tool wins. An unknown or empty tool falls
    // through to the wrench.
    static const std::vector<std::pair<QStringList, QString>> table{
        {{QStringLiteral("bash")}, QStringLiteral("terminal")},
        {{QStringLiteral("write")}, QStringLiteral("doc.badge.plus")},
        {{QStringLiteral("edit")}, QStringLiteral("pencil")},
        {{QStringLiteral("read")}, QStringLiteral("doc.text")},
        {{QStringLiteral("glob")}, QStringLiteral("folder.badge.gearshape")},
        {{QStringLiteral("grep")}, QStringLiteral("magnifyingglass")},
        {{QStringLiteral("fetch"), QStringLiteral("webfetch"), QStringLiteral("websearch"), QStringLiteral("codesearch")},
         QStringLiteral("globe")},
        {{QStringLiteral("todowrite")}, QStringLiteral("checklist")},
        {{QStringLiteral("list"), QStringLiteral("ls")}, QStringLiteral("folder")},
        {{QStringLiteral("apply_patch")}, QStringLiteral("square.and.pencil")},
        {{QStringLiteral("task")}, QStringLiteral("person.2")},
        {{QStringLiteral("question")}, QStringLiteral("questionmark.bubble")},
        {{QStringLiteral("skill")}, QStringLiteral("shippingbox")},
    };
    const QString tool = lowercasedTool(part);
    for (const auto& [names, symbol] : table)
        if (names.contains(tool))
            return symbol;
    return QStringLiteral("wrench");
}

QString toolTitle(const OCMessagePart& part, const Folders& folders)
{
    const QString tool = lowercasedTool(part);
    // For example, description "Run tests" with workdir "/home/u/proj" and home "/home/u" gives
    // "Run tests in ~/proj". The suffix is skipped when the title already contains that text.
    if (tool == u"bash") {
        const auto description = inputField(part, &OCToolInput::description);
        QString title = nonEmpty(description) ? *description : QStringLiteral("Shell");
        if (const auto workdir = workdirDisplay(part, folders); workdir && !title.contains(*workdir))
            title += QStringLiteral(" in ") + *workdir;
        return title;
    }
    if (tool == u"write")
        return QStringLiteral("Write ") + displayPath(inputField(part, &OCToolInput::filePath), folders);
    if (tool == u"edit") {
        QString title = QStringLiteral("Edit ") + displayPath(inputField(part, &OCToolInput::filePath), folders);
        if (inputField(part, &OCToolInput::replaceAll).value_or(false))
            title += QStringLiteral(" [replaceAll=true]");
        return title;
    }
    if (tool == u"read")
        return QStringLiteral("Read ") + displayPath(inputField(part, &OCToolInput::filePath), folders);
    if (tool == u"glob")
        return searchTitle(QStringLiteral("Glob"), inputField(part, &OCToolInput::pattern),
                           inputField(part, &OCToolInput::path), metadataField(part, &OCToolMetadata::count), folders);
    if (tool == u"grep")
        return searchTitle(QStringLiteral("Grep"), inputField(part, &OCToolInput::pattern),
                           inputField(part, &OCToolInput::path), metadataField(part, &OCToolMetadata::matches), folders);
    if (tool == u"list" || tool == u"ls")
        return QStringLiteral("List ") + displayPath(inputField(part, &OCToolInput::path), folders);
    // Trimming drops the trailing space when there is no URL.
    if (tool == u"webfetch" || tool == u"fetch")
        return trimmingSpaces(QStringLiteral("WebFetch ") + inputField(part, &OCToolInput::url).value_or(QString()));
    if (tool == u"codesearch")
        return quotedTitle(QStringLiteral("Exa Code Search"), inputField(part, &OCToolInput::query))
            + resultSuffix(metadataField(part, &OCToolMetadata::results), QStringLiteral("result"));
    if (tool == u"websearch")
        return quotedTitle(QStringLiteral("Exa Web Search"), inputField(part, &OCToolInput::query))
            + resultSuffix(metadataField(part, &OCToolMetadata::numResults), QStringLiteral("result"));
    // The title depends on whether the presentation already has visible output.
    if (tool == u"todowrite")
        return part.toolPresentation().hasVisibleOutput() ? QStringLiteral("Todos") : QStringLiteral("Updating todos...");
    if (tool == u"apply_patch")
        return QStringLiteral("Patch");
    if (tool == u"question")
        return QStringLiteral("Questions");
    if (tool == u"skill")
        return trimmingSpaces(QStringLiteral("Skill ") + inputField(part, &OCToolInput::name).value_or(QString()));
    if (tool == u"task") {
        const auto description = inputField(part, &OCToolInput::description);
        // The subagent type is title-cased, for example "general_purpose" becomes "General
        // Purpose". A missing type gives "General Task".
        return titleCase(inputField(part, &OCToolInput::subagentType).value_or(QStringLiteral("General")))
            + (nonEmpty(description) ? QStringLiteral(" Task - ") + *description : QStringLiteral(" Task"));
    }
    // Any other tool uses the engine's non-empty title, then the part's display name.
    if (part.toolState && nonEmpty(part.toolState->title))
        return *part.toolState->title;
    return part.toolDisplayName();
}

std::optional<QString> toolDetails(const OCMessagePart& part, const Folders& folders)
{
    const QString tool = lowercasedTool(part);
    // Only a non-empty command becomes the bash details.
    if (tool == u"bash") {
        const auto command = inputField(part, &OCToolInput::command);
        return nonEmpty(command) ? command : std::nullopt;
    }
    if (tool == u"read") {
        // A compacted read shows no details, even when it has loaded paths.
        if (part.toolState && part.toolState->time && part.toolState->time->compacted.value_or(false))
            return std::nullopt;
        const auto loaded = metadataField(part, &OCToolMetadata::loaded).value_or(std::vector<QString>{});
        if (loaded.empty())
            return std::nullopt;
        QStringList shown;
        for (const QString& path : loaded)
            shown << displayPath(path, folders);
        // For example, two loaded paths under the base give "Loaded a.txt, b.txt".
        return QStringLiteral("Loaded ") + shown.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

std::optional<QString> subtitle(const OCMessagePart& part, const Folders& folders)
{
    QStringList details;
    // The list has one entry, so today the bullet separator never appears. It would join several
    // details if more were added.
    for (const auto& detail : {toolDetails(part, folders)})
        if (nonEmpty(detail))
            details << *detail;
    if (details.isEmpty())
        return std::nullopt;
    return details.join(QStringLiteral(" \u2022 "));
}

std::optional<QString> workdirDisplay(const OCMessagePart& part, const Folders& folders)
{
    const auto workdir = inputField(part, &OCToolInput::workdir);
    // An empty work directory or "." means the base folder, so nothing is shown.
    if (!nonEmpty(workdir) || *workdir == u".")
        return std::nullopt;
    const QString base = basePath(folders);
    const QString path = resolved(*workdir, base);
    // The base itself gives nothing. Home gives "~", a path under home gives "~/…", and anything
    // else keeps its absolute path.
    if (path == base)
        return std::nullopt;
    const QString home = QDir::cleanPath(folders.homePath);
    if (path == home)
        return QStringLiteral("~");
    if (isUnder(path, home))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

bool hasDetails(const OCMessagePart& part)
{
    // Details are visible output, a non-empty error, or a non-empty shell-stop note.
    return part.toolPresentation().hasVisibleOutput() || (part.toolState && nonEmpty(part.toolState->error))
           || nonEmpty(shellStopNote(part));
}

QString displayPath(const std::optional<QString>& path, const Folders& folders)
{
    // A missing or empty path gives an empty string.
    if (!nonEmpty(path))
        return QString();
    const QString base = basePath(folders);
    const QString result = resolved(*path, base);
    // The base itself shows as "." and paths under it lose the base and its slash. Others stay
    // absolute, for example "/w/src/a.c" with base "/w" gives "src/a.c".
    if (result == base)
        return QStringLiteral(".");
    if (isUnder(result, base))
        return result.mid(base.size() + 1);
    return result;
}

QString searchTitle(const QString& prefix, const std::optional<QString>& pattern, const std::optional<QString>& path,
                    std::optional<qint64> count, const Folders& folders)
{
    QString title = prefix;
    if (nonEmpty(pattern))
        title += QStringLiteral(" \"") + *pattern + u'"';
    if (nonEmpty(path))
        title += QStringLiteral(" in ") + displayPath(path, folders);
    if (count)
        title += QStringLiteral(" (%1 %2)").arg(*count).arg(*count == 1 ? QStringLiteral("match") : QStringLiteral("matches"));
    return title;
}

QString quotedTitle(const QString& prefix, const std::optional<QString>& value)
{
    // The value is quoted only when it is non-empty.
    return nonEmpty(value) ? prefix + QStringLiteral(" \"") + *value + u'"' : prefix;
}

QString resultSuffix(std::optional<qint64> count, const QString& label)
{
    if (!count)
        return QString();
    // The two-argument `arg` fills `%2` and `%3`: 1 gives " (1 result)" and 5 gives " (5
    // results)". A missing count adds nothing.
    return QStringLiteral(" (%1 %2%3)").arg(*count).arg(label, *count == 1 ? QString() : QStringLiteral("s"));
}

QString titleCase(const QString& text)
{
    QStringList words;
    // Splits on underscores, skipping empty pieces, so "__a" gives "A". Each word is upper-cased
    // first and lower-cased after, so "GENERAL" gives "General".
    for (const QString& piece : text.split(u'_', Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1).toLower();
    return words.join(u' ');
}

} // namespace ToolCallTitles
