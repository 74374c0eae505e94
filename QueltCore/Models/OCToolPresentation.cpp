// How a tool call is titled and what its card shows, derived from the message part alone.
// The texts are English only: tool cards are not localized.

#include "DisplayText.h"
#include "OCMessagePart.h"
#include "OCShellStop.h"
#include "PathText.h"

#include <QStringList>

#include <limits>

using displayText::nonEmptyTrimmed;

namespace {

// One of the two shapes a todo tool's raw output may take: {"todos": [...]}.
struct OCTodoEnvelope {
    std::vector<OCTodo> todos;
    static auto jsonFields() { return FieldSet{json::field("todos", &OCTodoEnvelope::todos)}; }
};

// A command longer than this is cut and ends with "..." in the tool's title.
constexpr qsizetype maxCommandCharacters = 60;

// Present pieces, each trimmed, the empty ones left out, joined by a blank line.
std::optional<QString> joinedOutput(std::initializer_list<std::optional<QString>> pieces)
{
    // Example: pieces " diff ", absent and "" keep only "diff". When every piece is empty or
    // absent, the result is absent rather than an empty text.
    QStringList kept;
    for (const auto& piece : pieces)
        if (auto text = nonEmptyTrimmed(piece))
            kept << *text;
    return nonEmptyTrimmed(kept.join(QStringLiteral("\n\n")));
}

// The 1-based form of a 0-based position, also for the largest value, which has no successor in
// 64 bits.
QString oneBased(qint64 value)
{
    // Adding 1 to the largest qint64 would overflow signed arithmetic, so the unsigned sum is
    // printed instead.
    if (value == std::numeric_limits<qint64>::max())
        return QString::number(quint64(value) + 1);
    return QString::number(value + 1);
}

// The state's own output wins over metadata.output. A present but empty state output is still
// returned and hides the metadata one.
std::optional<QString> rawOutput(const OCMessagePart& part)
{
    if (!part.toolState)
        return std::nullopt;
    if (part.toolState->output)
        return part.toolState->output;
    if (part.toolState->metadata)
        return part.toolState->metadata->output;
    return std::nullopt;
}

// What the engine appends to the output of a shell command it stopped: "<open>\nnote\n<close>".
constexpr QLatin1StringView stopNoteOpen{"<shell_metadata>"};
constexpr QLatin1StringView stopNoteClose{"</shell_metadata>"};

struct StoppedShell {
    QString output; // what the command printed, before the note
    QString note;
};

// A stopped bash call is one that is completed, has no exit code in its metadata, and whose
// trimmed output ends with the closing tag.
std::optional<StoppedShell> stoppedShell(const OCMessagePart& part)
{
    // A completed status implies toolState is present, which the unchecked dereference below
    // relies on.
    if (part.tool != QLatin1StringView("bash") || part.toolStatus() != OCMessagePart::ToolStatus::completed)
        return std::nullopt;
    if (part.toolState->metadata && part.toolState->metadata->exit)
        return std::nullopt;
    const auto raw = rawOutput(part);
    if (!raw)
        return std::nullopt;
    const QString text = displayText::trimmed(*raw);
    // lastIndexOf picks the last opening tag, so a tag the command itself printed earlier stays in
    // the output.
    const qsizetype open = text.lastIndexOf(stopNoteOpen);
    if (open < 0 || !text.endsWith(stopNoteClose))
        return std::nullopt;
    // Example: "out\n<shell_metadata>\nstopped\n</shell_metadata>" gives output "out\n" and note
    // "stopped". The output is trimmed later, by the presentation.
    const qsizetype noteStart = open + stopNoteOpen.size();
    return StoppedShell{text.left(open), displayText::trimmed(text.mid(noteStart, text.size() - stopNoteClose.size() - noteStart))};
}

std::vector<OCTodo> todosFromRawOutput(const OCMessagePart& part)
{
    const auto text = rawOutput(part);
    if (!text)
        return {};
    const QByteArray bytes = text->toUtf8();
    try {
        return json::decode<OCTodoEnvelope>(bytes).todos;
    } catch (const json::DecodingError&) {
    }
    try {
        return json::decode<std::vector<OCTodo>>(bytes);
    } catch (const json::DecodingError&) {
    }
    return {};
}

std::vector<OCTodo> structuredTodos(const OCMessagePart& part)
{
    if (!part.toolState)
        return {};
    const OCToolState& state = *part.toolState;
    if (state.metadata && state.metadata->todos && !state.metadata->todos->empty()) {
        if (state.input && state.input->todos && !state.input->todos->empty())
            return *state.input->todos;
        return *state.metadata->todos;
    }
    const auto status = part.toolStatus();
    if (status == OCMessagePart::ToolStatus::completed || status == OCMessagePart::ToolStatus::error)
        return todosFromRawOutput(part);
    return {};
}

// No files, or an empty list of files, gives absent, so apply_patch falls back to the diff.
std::optional<QString> patchText(const OCToolMetadata& metadata)
{
    if (!metadata.files)
        return std::nullopt;
    QStringList blocks;
    for (const auto& file : *metadata.files)
        if (auto text = file.presentationText(); text && !text->isEmpty())
            blocks << *text;
    return nonEmptyTrimmed(blocks.join(QStringLiteral("\n\n")));
}

// Callers must have checked that state.metadata is set, since it is dereferenced without a check.
std::optional<QString> answersText(const OCToolState& state)
{
    const OCToolMetadata& metadata = *state.metadata;
    if (!metadata.answers)
        return std::nullopt;
    static const std::vector<OCQuestion> noQuestions;
    const auto& questions = state.input && state.input->questions ? *state.input->questions : noQuestions;
    QStringList blocks;
    for (std::size_t i = 0; i < metadata.answers->size(); ++i) {
        const auto& answers = (*metadata.answers)[i];
        // An answer beyond the input's questions gets a numbered heading: the third answer with
        // only two questions becomes "Question 3".
        const QString heading = i < questions.size() ? questions[i].question : QStringLiteral("Question %1").arg(i + 1);
        // An empty answer list shows "(no answer)"; several answers are joined with ", ".
        const QString body = answers.empty() ? QStringLiteral("(no answer)")
                                             : QStringList(answers.begin(), answers.end()).join(QStringLiteral(", "));
        blocks << heading + QLatin1Char('\n') + body;
    }
    return nonEmptyTrimmed(blocks.join(QStringLiteral("\n\n")));
}

std::optional<QString> metadataPresentationOutput(const OCMessagePart& part)
{
    if (!part.toolState || !part.toolState->metadata)
        return std::nullopt;
    const OCToolState& state = *part.toolState;
    const OCToolMetadata& metadata = *state.metadata;
    const QString tool = part.tool.value_or(QString());
    if (tool == QLatin1StringView("edit"))
        return joinedOutput({nonEmptyTrimmed(metadata.diff), metadata.diagnosticsText()});
    if (tool == QLatin1StringView("apply_patch")) {
        auto patch = patchText(metadata);
        if (!patch)
            patch = nonEmptyTrimmed(metadata.diff);
        return joinedOutput({patch, metadata.diagnosticsText()});
    }
    if (tool == QLatin1StringView("write")) {
        // Without diagnostics a write call gives no metadata text, even when it has content.
        if (!metadata.diagnostics)
            return std::nullopt;
        const auto content = state.input ? nonEmptyTrimmed(state.input->content) : std::nullopt;
        return joinedOutput({content, metadata.diagnosticsText()});
    }
    if (tool == QLatin1StringView("question"))
        return answersText(state);
    return std::nullopt;
}

} // namespace

// Picks the first of these that exists: the type when there is no tool, the tool name when there
// is no state, then a non-empty title, the command, a path, and finally the tool name.
QString OCMessagePart::toolDisplayName() const
{
    if (!tool)
        return type;
    if (!toolState)
        return *tool;
    if (toolState->title && !toolState->title->isEmpty())
        return *toolState->title;
    if (const auto& input = toolState->input) {
        if (input->command) {
            // When the prefix is shorter than the command, "..." is appended; otherwise the whole
            // command is returned.
            const QString head = displayText::characterPrefix(*input->command, maxCommandCharacters);
            if (head.size() == input->command->size())
                return *input->command;
            return head + QStringLiteral("...");
        }
        // filePath wins over path. The result is the parent component and the name, or the name
        // alone when the parent component is empty.
        if (const auto& path = input->filePath ? input->filePath : input->path) {
            const QString name = pathText::lastComponent(*path);
            const QString parent = pathText::lastComponent(pathText::withoutLastComponent(*path));
            return parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
        }
    }
    return *tool;
}

OCMessagePart::ToolStatus OCMessagePart::toolStatus() const
{
    if (!toolState)
        return ToolStatus::pending;
    return json::fromString<ToolStatus>(toolState->status).value_or(ToolStatus::pending);
}

std::optional<QString> OCMessagePart::toolOutput() const
{
    return rawOutput(*this);
}

OCToolPresentation OCMessagePart::toolPresentation() const
{
    if (auto todos = structuredTodos(*this); !todos.empty())
        return {OCToolPresentation::Todos{std::move(todos)}};
    if (auto text = metadataPresentationOutput(*this))
        return {OCToolPresentation::RawCode{std::move(*text)}};
    if (tool == QLatin1StringView("bash")) {
        const auto stopped = stoppedShell(*this);
        // For a stopped shell only the output before the note is shown. Output that is empty after
        // removing ANSI sequences and trimming gives None.
        if (const auto raw = stopped ? std::optional(stopped->output) : rawOutput(*this)) {
            QString text = displayText::trimmed(displayText::strippingAnsiSequences(*raw));
            if (!text.isEmpty())
                return {OCToolPresentation::RawCode{std::move(text)}};
        }
    }
    return {OCToolPresentation::None{}};
}

std::optional<QString> shellStopNote(const OCMessagePart& part)
{
    if (const auto stopped = stoppedShell(part))
        return stopped->note;
    return std::nullopt;
}

std::optional<QString> OCToolMetadata::diagnosticsText() const
{
    if (!diagnostics)
        return std::nullopt;
    constexpr std::size_t shown = 3;
    QStringList blocks;
    // The map keeps its paths in ascending order.
    for (const auto& [path, list] : *diagnostics) {
        QStringList lines;
        std::size_t errors = 0;
        for (const auto& diagnostic : list) {
            // Only errors are counted: severity 1, or no severity at all.
            if (diagnostic.severity && *diagnostic.severity != 1)
                continue;
            // Example: five errors in one file list three of them, and the block ends with "...
            // and 2 more".
            if (++errors <= shown)
                lines << diagnostic.prettyText();
        }
        // Files without errors are left out; with no errors anywhere, the result is absent.
        if (errors == 0)
            continue;
        QString block = path + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        if (errors > shown)
            block += QStringLiteral("\n... and %1 more").arg(errors - shown);
        blocks << block;
    }
    return nonEmptyTrimmed(blocks.join(QStringLiteral("\n\n")));
}

QString OCDiagnostic::prettyText() const
{
    // Any severity other than 2, 3 or 4, or no severity, is labelled Error.
    QString label = QStringLiteral("Error");
    if (severity == 2)
        label = QStringLiteral("Warning");
    else if (severity == 3)
        label = QStringLiteral("Info");
    else if (severity == 4)
        label = QStringLiteral("Hint");
    const QString text = message.value_or(QString());
    if (range)
        return displayText::trimmed(QStringLiteral("%1 [%2:%3] %4")
                                        .arg(label, oneBased(range->start.line), oneBased(range->start.character), text));
    // Trimming keeps an absent message from leaving a trailing space, so it gives just the label.
    return displayText::trimmed(label + QLatin1Char(' ') + text);
}

std::optional<QString> OCPatchFile::presentationText() const
{
    // relativePath is preferred over filePath, and "Patch" is used when both are blank.
    const QString name = nonEmptyTrimmed(relativePath).value_or(nonEmptyTrimmed(filePath).value_or(QStringLiteral("Patch")));
    QString header;
    if (type == QLatin1StringView("add"))
        header = QStringLiteral("# Created ") + name;
    else if (type == QLatin1StringView("delete"))
        header = QStringLiteral("# Deleted ") + name;
    else if (type == QLatin1StringView("move"))
        header = QStringLiteral("# Moved ") + nonEmptyTrimmed(filePath).value_or(name) + QStringLiteral(" -> ") + name;
    else
        header = QStringLiteral("Patched ") + name;

    // A deleted file shows only its line count, never its patch: deletions 1 gives "-1 line", and
    // an absent count gives "-0 lines".
    if (type == QLatin1StringView("delete")) {
        const qint64 count = deletions.value_or(0);
        return header + QStringLiteral("\n-") + QString::number(count) + (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
    }
    if (const auto text = nonEmptyTrimmed(patch))
        return header + QLatin1Char('\n') + *text;
    return header;
}
