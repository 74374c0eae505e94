/*
 * Tests ToolCallTitles, which turns a tool message part into a title, an optional subtitle, an
 * icon symbol and a status symbol, and ToolCallCard, the widget that shows them above a body that
 * can be expanded. toolPart builds a part from a tool name, a status and optional input and
 * metadata, so each case sets only the fields it needs. The card tests find children by object
 * name, so those names are relied on by the widget tests. They follow the expanded state across
 * setPart updates, the automatic opening on error, and the expand button's accessible name in each
 * language.
 */
#include "Chat/ToolCallCard.h"
#include "Chat/ToolCallTitles.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"
#include "WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace tool_call_card_tests {

namespace {

// Relative paths are resolved against the first folder, and a result inside the third is shown
// with "~": the workdir "../other" resolves to a folder inside the third, which is shown as
// "~/other".
const ToolCallTitles::Folders folders{QStringLiteral("/Users/ann/proj"), QStringLiteral("/cwd"),
                                      QStringLiteral("/Users/ann")};

// Both the id and the type are fixed; the state is stored as an optional, so a test can edit it
// afterwards through toolState->.
OCMessagePart toolPart(const QString& tool, const QString& status, OCToolInput input = {},
                       std::optional<OCToolMetadata> metadata = std::nullopt)
{
    OCMessagePart part;
    part.id = QStringLiteral("part-1");
    part.type = QStringLiteral("tool");
    part.tool = tool;
    OCToolState state;
    state.status = status;
    state.input = std::move(input);
    state.metadata = std::move(metadata);
    part.toolState = state;
    return part;
}

// One row of the table: the expected title, the subtitle (nullopt when none is shown) and the icon
// symbol.
struct TitleCase {
    const char* name;
    OCMessagePart part;
    QString title;
    std::optional<QString> subtitle;
    QString symbol;
};

} // namespace

TEST(ToolCallTitles, TitleSubtitleAndSymbolFollowTheToolTables)
{
    OCToolInput bash;
    bash.command = QStringLiteral("ls -la");
    bash.description = QStringLiteral("Run tests");
    // A workdir of "." is the first folder itself, so the title comes from the description and the
    // command becomes the subtitle; "../other" leads elsewhere, and the title names that folder
    // instead.
    bash.workdir = QStringLiteral(".");
    OCToolInput shellElsewhere;
    shellElsewhere.workdir = QStringLiteral("../other");
    OCToolInput edit;
    edit.filePath = QStringLiteral("/Users/ann/proj/src/a.ts");
    // replaceAll appears as a bracketed suffix in the title, and the diff metadata leaves the
    // title unchanged.
    edit.replaceAll = true;
    OCToolMetadata diff;
    diff.diff = QStringLiteral("-a\n+b");
    OCToolInput read;
    read.filePath = QStringLiteral("/etc/hosts");
    OCToolMetadata loaded;
    // One absolute path inside the first folder and one relative path; both are listed relative to
    // the first folder in the subtitle.
    loaded.loaded = std::vector<QString>{QStringLiteral("/Users/ann/proj/a.md"), QStringLiteral("docs/b.md")};
    OCToolInput grep;
    grep.pattern = QStringLiteral("retry");
    grep.path = QStringLiteral("src");
    OCToolMetadata oneMatch;
    // A single match gives the singular "(1 match)", while zero gives the plural form, as
    // resultSuffix shows below.
    oneMatch.matches = 1;
    OCToolInput task;
    // The subagent type is title-cased into words ("Code Reviewer"); without it the title reads
    // "General Task".
    task.subagentType = QStringLiteral("code_reviewer");
    task.description = QStringLiteral("Check diff");
    OCToolMetadata todos;
    todos.todos = std::vector<OCTodo>{{QStringLiteral("Write"), QStringLiteral("pending"), QStringLiteral("high")}};
    OCMessagePart unknown = toolPart(QStringLiteral("mcp_docs"), QStringLiteral("completed"));
    // A tool with no entry in the tables falls back to the state's own title and the wrench
    // symbol.
    unknown.toolState->title = QStringLiteral("Searching docs");
    OCMessagePart failed = toolPart(QStringLiteral("Bash"), QStringLiteral("error"));
    // The capitalised "Bash" still maps to the shell title and terminal symbol, and the error
    // status with no output still gives the part details to show.
    failed.toolState->error = QStringLiteral("exit 1");

    const std::vector<TitleCase> cases{
        {"bash", toolPart(QStringLiteral("bash"), QStringLiteral("running"), bash), QStringLiteral("Run tests"),
         QStringLiteral("ls -la"), QStringLiteral("terminal")},
        {"bash elsewhere", toolPart(QStringLiteral("bash"), QStringLiteral("running"), shellElsewhere),
         QStringLiteral("Shell in ~/other"), std::nullopt, QStringLiteral("terminal")},
        {"edit with diff", toolPart(QStringLiteral("edit"), QStringLiteral("completed"), edit, diff),
         QStringLiteral("Edit src/a.ts [replaceAll=true]"), std::nullopt, QStringLiteral("pencil")},
        {"todowrite", toolPart(QStringLiteral("todowrite"), QStringLiteral("completed"), {}, todos),
         QStringLiteral("Todos"), std::nullopt, QStringLiteral("checklist")},
        {"todowrite before its list", toolPart(QStringLiteral("todowrite"), QStringLiteral("running")),
         QStringLiteral("Updating todos..."), std::nullopt, QStringLiteral("checklist")},
        {"read outside", toolPart(QStringLiteral("read"), QStringLiteral("completed"), read, loaded),
         QStringLiteral("Read /etc/hosts"), QStringLiteral("Loaded a.md, docs/b.md"), QStringLiteral("doc.text")},
        {"grep", toolPart(QStringLiteral("grep"), QStringLiteral("completed"), grep, oneMatch),
         QStringLiteral("Grep \"retry\" in src (1 match)"), std::nullopt, QStringLiteral("magnifyingglass")},
        {"task", toolPart(QStringLiteral("task"), QStringLiteral("running"), task),
         QStringLiteral("Code Reviewer Task - Check diff"), std::nullopt, QStringLiteral("person.2")},
        {"task bare", toolPart(QStringLiteral("task"), QStringLiteral("running")), QStringLiteral("General Task"),
         std::nullopt, QStringLiteral("person.2")},
        {"unknown tool", unknown, QStringLiteral("Searching docs"), std::nullopt, QStringLiteral("wrench")},
        {"failed call", failed, QStringLiteral("Shell"), std::nullopt, QStringLiteral("terminal")},
        {"webfetch without url", toolPart(QStringLiteral("webfetch"), QStringLiteral("pending")),
         QStringLiteral("WebFetch"), std::nullopt, QStringLiteral("globe")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToolCallTitles::toolTitle(row.part, folders), row.title);
        EXPECT_EQ(ToolCallTitles::subtitle(row.part, folders), row.subtitle);
        EXPECT_EQ(ToolCallTitles::toolIcon(row.part), row.symbol);
    }
    // A failed call gives a red cross symbol, while the running shell part called with false gives
    // the exclamation symbol, which the card also shows after setPart(part, false).
    EXPECT_EQ(ToolCallTitles::statusSymbol(failed, true),
              (ToolCallTitles::StatusSymbol{QStringLiteral("xmark.circle.fill"), ToolCallTitles::StatusTone::red}));
    EXPECT_EQ(ToolCallTitles::statusSymbol(cases[0].part, false).symbol, QStringLiteral("exclamationmark.circle"));
    EXPECT_TRUE(ToolCallTitles::hasDetails(failed));
}

TEST(ToolCallTitles, PathsAndWordsAsTheCardShowsThem)
{
    // A path equal to the first folder is shown as ".".
    EXPECT_EQ(ToolCallTitles::displayPath(QStringLiteral("/Users/ann/proj"), folders), QStringLiteral("."));
    // A sibling folder whose name only starts with the first folder's name is not treated as
    // inside it, so the path stays absolute.
    EXPECT_EQ(ToolCallTitles::displayPath(QStringLiteral("/Users/ann/project2/x"), folders),
              QStringLiteral("/Users/ann/project2/x"));
    EXPECT_EQ(ToolCallTitles::displayPath(QStringLiteral("a/../b"), {QString(), QStringLiteral("/cwd"), QString()}),
              QStringLiteral("b"));
    // Underscores become word breaks and each word keeps only its first letter upper-case, so "__"
    // becomes empty and "GENERAL" becomes "General".
    EXPECT_EQ(ToolCallTitles::titleCase(QStringLiteral("__")), QString());
    EXPECT_EQ(ToolCallTitles::titleCase(QStringLiteral("GENERAL")), QStringLiteral("General"));
    EXPECT_EQ(ToolCallTitles::resultSuffix(0, QStringLiteral("result")), QStringLiteral(" (0 results)"));
    // With neither a pattern nor a path, the search title is just the tool name plus the count
    // suffix.
    EXPECT_EQ(ToolCallTitles::searchTitle(QStringLiteral("Glob"), std::nullopt, std::nullopt, 0, folders),
              QStringLiteral("Glob (0 matches)"));
}

TEST(ToolCallCard, RunningShellStartsCollapsedAndKeepsWhatTheUserChose)
{
    UiContext context;
    OCToolInput input;
    input.command = QStringLiteral("npm test");
    OCMessagePart part = toolPart(QStringLiteral("bash"), QStringLiteral("running"), input);
    ToolCallCard card(part, true, QStringLiteral("/Users/ann/proj"), context);
    card.resize(480, card.sizeHint().height());
    card.show();
    auto* button = card.findChild<QToolButton*>(QStringLiteral("tool-call-expand-button"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(card.isExpanded());
    // With no output yet there is nothing to expand, so the button stays hidden.
    EXPECT_FALSE(button->isVisible());

    part.toolState->output = QStringLiteral("PASS a.test.ts");
    // Once output arrives, the button appears with a down chevron, but the card stays collapsed
    // with its body hidden.
    card.setPart(part, true);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->property(IconRegistry::symbolProperty).toString(), QStringLiteral("chevron.down"));
    EXPECT_FALSE(card.isExpanded());
    EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("tool-call-body"))->isVisible());

    // The click expands the card, and the later setPart must keep that choice rather than reset
    // it.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(card.isExpanded());
    part.toolState->output = QStringLiteral("PASS a.test.ts\nPASS b.test.ts");
    card.setPart(part, false);
    EXPECT_TRUE(card.isExpanded());
    EXPECT_TRUE(card.findChild<QWidget*>(QStringLiteral("tool-call-body"))->isVisible());
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("tool-call-status-icon"))->property(IconRegistry::symbolProperty).toString(),
              QStringLiteral("exclamationmark.circle"));
    saveScreenshot(&card, QStringLiteral("tool-call-card-open"));
}

TEST(ToolCallCard, FailedCallStartsOpenWithItsErrorInRed)
{
    UiContext context;
    OCMessagePart part = toolPart(QStringLiteral("edit"), QStringLiteral("error"));
    part.toolState->error = QStringLiteral("oldString not found");
    // An error status makes the card start expanded without any click.
    ToolCallCard card(part, false, QString(), context);
    card.resize(480, card.sizeHint().height());
    card.show();
    EXPECT_TRUE(card.isExpanded());
    auto* error = card.findChild<QLabel*>(QStringLiteral("tool-call-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("oldString not found"));
    // With no output, the output widget is never created, not merely hidden.
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("tool-call-output")), nullptr);
    saveScreenshot(&card, QStringLiteral("tool-call-card-failed"));
}

// The expand button is only a chevron to the eye; a screen reader names it, in the interface's
// language, for what a press will do.
TEST(ToolCallCard, TheExpandButtonIsNamedInBothLanguages)
{
    UiContext context;
    OCMessagePart part = toolPart(QStringLiteral("bash"), QStringLiteral("completed"));
    part.toolState->output = QStringLiteral("PASS a.test.ts");
    ToolCallCard card(part, false, QStringLiteral("/Users/ann/proj"), context);
    auto* button = card.findChild<QToolButton*>(QStringLiteral("tool-call-expand-button"));
    ASSERT_NE(button, nullptr);
    struct Case {
        AppLanguage language;
        bool expanded;
        const char* name;
    };
    // One card cycles through both languages and both states, so the name must follow setLanguage
    // and setExpanded after construction. It describes what a press will do: "Hide details" while
    // the card is expanded.
    for (const Case& c : {Case{AppLanguage::en, true, "Hide details"}, Case{AppLanguage::en, false, "Show details"},
                          Case{AppLanguage::ru, false, "Показать подробности"}, Case{AppLanguage::ru, true, "Скрыть подробности"}}) {
        SCOPED_TRACE(c.name);
        context.setLanguage(c.language);
        card.setExpanded(c.expanded);
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.name));
        // The tooltip carries the same text as the accessible name.
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.name));
    }
}

} // namespace tool_call_card_tests
