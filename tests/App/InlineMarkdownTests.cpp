#include "Chat/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace inline_markdown_tests {

namespace {

// A compact picture of the runs: styled text in markers, so a row of the table reads like the input.
// **x** strong, *x* emphasis, `x` code, ~x~ struck, [x](href) link; depth above one repeats the marker.
QString picture(const std::vector<InlineRun>& runs)
{
    QString out;
    for (const auto& run : runs) {
        QString text = run.text;
        if (run.code)
            text = u'`' + text + u'`';
        for (int i = 0; i < run.emphasis; ++i)
            text = u'*' + text + u'*';
        for (int i = 0; i < run.strong; ++i)
            text = QStringLiteral("**") + text + QStringLiteral("**");
        if (run.strikethrough)
            text = u'~' + text + u'~';
        if (!run.link.isEmpty())
            text = u'[' + text + QStringLiteral("](") + run.link + u')';
        out += u'{' + text + u'}';
    }
    return out;
}

struct Case {
    const char* input;
    const char* expected;
};

class InlineMarkdownCases : public testing::TestWithParam<Case> {};

TEST_P(InlineMarkdownCases, ParsesToRuns)
{
    const Case c = GetParam();
    EXPECT_EQ(picture(InlineMarkdown::parse(QString::fromUtf8(c.input))).toStdString(), std::string(c.expected))
        << "input: " << c.input;
}

INSTANTIATE_TEST_SUITE_P(Table, InlineMarkdownCases, testing::Values(
    // plain text and kept whitespace
    Case{"", ""},
    Case{"plain text", "{plain text}"},
    Case{"  two  spaces\n\nnew paragraph\n", "{  two  spaces\n\nnew paragraph\n}"},
    // block syntax stays literal
    Case{"# h", "{# h}"},
    Case{"- item\n> quote\n1. one", "{- item\n> quote\n1. one}"},
    Case{"    indented", "{    indented}"},
    // emphasis and strong
    Case{"**bold**", "{**bold**}"},
    Case{"*em* and _em_", "{*em*}{ and }{*em*}"},
    Case{"a **b** c", "{a }{**b**}{ c}"},
    Case{"***both***", "{***both***}"},
    Case{"**a *b* c**", "{**a **}{***b***}{** c**}"},
    Case{"*a **b** c*", "{*a *}{***b***}{* c*}"},
    Case{"snake_case_name", "{snake_case_name}"},
    Case{"2 * 3 * 4", "{2 * 3 * 4}"},
    Case{"**bold\nacross lines**", "{**bold\nacross lines**}"},
    // unclosed markers
    Case{"**open", "{**open}"},
    Case{"*open **strong**", "{*open }{**strong**}"},
    Case{"`open", "{`open}"},
    Case{"[label](http://x", "{[label](http://x}"},
    Case{"~~open", "{~~open}"},
    // code spans
    Case{"use `a*b*c` here", "{use }{`a*b*c`}{ here}"},
    Case{"``a ` b``", "{`a ` b`}"},
    Case{"` padded `", "{`padded`}"},
    Case{"`<b>x</b>`", "{`<b>x</b>`}"},
    // strikethrough
    Case{"~~gone~~ and ~one~", "{~gone~}{ and }{~one~}"},
    Case{"~~~three~~~", "{~~~three~~~}"},
    // escapes
    Case{"\\*not em\\*", "{*not em*}"},
    Case{"\\# \\[x\\]", "{# [x]}"},
    Case{"back\\slash \\a", "{back\\slash \\a}"},
    // HTML is text
    Case{"<b>bold</b> <script>alert(1)</script>", "{<b>bold</b> <script>alert(1)</script>}"},
    Case{"&amp; &lt;", "{&amp; &lt;}"},
    // links
    Case{"see [docs](https://example.com/a_(b))", "{see }{[docs](https://example.com/a_(b))}"},
    Case{"[**strong** link](http://x.org \"title\")", "{[**strong**](http://x.org)}{[ link](http://x.org)}"},
    Case{"[mail](mailto:a@b.c)", "{[mail](mailto:a@b.c)}"},
    Case{"<https://x.org/p?q=1>", "{[https://x.org/p?q=1](https://x.org/p?q=1)}"},
    Case{"<me@example.com>", "{[me@example.com](mailto:me@example.com)}"},
    Case{"[a [b](http://in.org)](http://out.org)", "{[a }{[b](http://in.org)}{](http://out.org)}"},
    Case{"[not a link] (x)", "{[not a link] (x)}"},
    // links that must not open keep their label as text
    Case{"[run](javascript:alert(1))", "{run}"},
    Case{"[file](file:///etc/passwd)", "{file}"},
    Case{"[sign in](queltcode://auth?token=x)", "{sign in}"},
    Case{"[rel](docs/readme.md)", "{rel}"},
    Case{"<javascript:alert(1)>", "{<javascript:alert(1)>}"},
    Case{"<queltcode://auth?token=x>", "{<queltcode://auth?token=x>}"},
    // fenced code is verbatim, fences included, up to its closing fence or the end of the text
    Case{"```\ncode\n```", "{````\ncode\n````}"},
    Case{"area:\n```cpp\nint a = w*h*2; // <b> [x](http://y.org) `q`\n```\nis **it**",
         "{area:\n}{````cpp\nint a = w*h*2; // <b> [x](http://y.org) `q`\n```\n`}{is }{**it**}"},
    Case{"````\n```\n*a*\n````\n*b*", "{`````\n```\n*a*\n````\n`}{*b*}"},
    Case{"   ```\n*open", "{`   ```\n*open`}"},
    Case{"```python\narea = w*h*2", "{````python\narea = w*h*2`}"}, // still streaming: no closing fence yet
    Case{"```\n*a*\n``\n````  \n*b*", "{````\n*a*\n``\n````  \n`}{*b*}"},
    // not fences: an info string with a backtick, four spaces in, two backticks
    Case{"```a``` *b*", "{`a`}{ }{*b*}"},
    Case{"    ```\n*a*", "{    ```\n}{*a*}"},
    Case{"``\n*a*\n``", "{`\n*a*\n`}"},
    // a blank line ends a paragraph and what it left open
    Case{"**a\n\nb**", "{**a\n\nb**}"},
    Case{"*a\n \t\n*b*", "{*a\n \t\n}{*b*}"},
    // characters outside ASCII
    Case{"**жирный** 🙂 _курсив_", "{**жирный**}{ 🙂 }{*курсив*}"}));

// Code with '<' on every line: autolinks are found exactly where they were when each match read the
// rest of the whole text.
INSTANTIATE_TEST_SUITE_P(AngleBrackets, InlineMarkdownCases, testing::Values(
    Case{"#include <vector>\ntemplate <typename T> T max(T a, T b) { return a < b ? b : a; }",
         "{#include <vector>\ntemplate <typename T> T max(T a, T b) { return a < b ? b : a; }}"},
    Case{"if (a<b && c>d) { x = *p; } // see <https://example.com/a> and <me@example.com>",
         "{if (a<b && c>d) { x = *p; } // see }{[https://example.com/a](https://example.com/a)}{ and }"
         "{[me@example.com](mailto:me@example.com)}"},
    Case{"std::map<QString, std::vector<int>> m; <http://x.org/<y>>", "{std::map<QString, std::vector<int>> m; <http://x.org/<y>>}"},
    Case{"a <b>bold</b> <javascript:alert(1)> <HTTP://X.ORG> <mailto:a@b.c>",
         "{a <b>bold</b> <javascript:alert(1)> }{[HTTP://X.ORG](HTTP://X.ORG)}{ }{[mailto:a@b.c](mailto:a@b.c)}"},
    Case{"<https://x.org/p q> <a@b> <a@b.c> <<https://x.org>>",
         "{<https://x.org/p q> }{[a@b](mailto:a@b)}{ }{[a@b.c](mailto:a@b.c)}{ <}{[https://x.org](https://x.org)}{>}"},
    Case{"<https://пример.рф/> 🙂<http://x.org>", "{[https://пример.рф/](https://пример.рф/)}{ 🙂}{[http://x.org](http://x.org)}"},
    Case{"<https://x.org\n> <ftp://x.org> <x:y> <https://x.org/\tq>", "{<https://x.org\n> <ftp://x.org> <x:y> <https://x.org/\tq>}"},
    Case{"vector<vector<int>> *v = <https://a.org/*x*>;\n**bold <https://x.org> inside**",
         "{vector<vector<int>> *v = }{[https://a.org/*x*](https://a.org/*x*)}{;\n}{**bold **}{[**https://x.org**](https://x.org)}"
         "{** inside**}"},
    Case{"<abcdefghijklmnopqrstuvwxyzabcdefg:x> <abcdefghijklmnopqrstuvwxyzabcdef:x>",
         "{<abcdefghijklmnopqrstuvwxyzabcdefg:x> <abcdefghijklmnopqrstuvwxyzabcdef:x>}"},
    Case{"[<https://in.org>](https://out.org) `<https://code.org>` \\<https://esc.org>",
         "{[https://in.org](https://out.org)}{ }{`<https://code.org>`}{ <https://esc.org>}"}));

// A streamed text parsed block by block gives the runs of the whole text at every length (runs
// of two blocks left apart), and a delta parses again only from the block it can still change.
TEST(InlineMarkdownStream, EveryPrefixGivesTheRunsOfTheWholeTextAndOnlyTheOpenBlockIsParsedAgain)
{
    const QString text = QStringLiteral(
        "Plan: **bold\nstill** and `code` <https://x.org>\n\n*open\n\n```cpp\nint a = w*h*2;\n"
        "if (a < b) f<int>();\n```\nafter *the* fence\r\n\n~~~\nraw **x**\n");
    InlineMarkdownStream stream;
    for (qsizetype length = 0; length <= text.size(); ++length) {
        const QString prefix = text.left(length);
        std::vector<InlineRun> joined;
        for (const InlineRun& run : stream.update(prefix)) {
            if (!joined.empty() && joined.back().looksLike(run))
                joined.back().text += run.text;
            else
                joined.push_back(run);
        }
        ASSERT_EQ(picture(joined), picture(InlineMarkdown::parse(prefix))) << prefix.toStdString();
    }
    // Text after the closed fence: parsing starts after it, where "after *the* fence" begins.
    stream.update(text.left(text.indexOf(QStringLiteral("after"))));
    stream.update(text.left(text.indexOf(QStringLiteral("fence\r"))));
    EXPECT_EQ(stream.parsedFrom(), text.indexOf(QStringLiteral("after")));
    // A text that is not a continuation is parsed from where it differs.
    stream.update(QStringLiteral("Plan: *changed*"));
    EXPECT_EQ(stream.parsedFrom(), 0);
    EXPECT_EQ(picture(stream.runs()), QStringLiteral("{Plan: }{*changed*}"));
}

TEST(InlineMarkdown, OnlyHttpHttpsAndMailtoOpen)
{
    for (const char* href : {"http://a.org", "HTTPS://a.org/x", "mailto:a@b.c"})
        EXPECT_TRUE(InlineMarkdown::isOpenableLink(QString::fromUtf8(href))) << href;
    for (const char* href : {"", "javascript:alert(1)", "file:///etc/passwd", "queltcode://auth?token=1",
                             "data:text/html,x", "vscode://x", "relative/path", "//host/x", "http://", "mailto:"})
        EXPECT_FALSE(InlineMarkdown::isOpenableLink(QString::fromUtf8(href))) << href;
}

// Long runs of unmatched markers stay literal, and the parse stays linear (a quadratic one would
// freeze the transcript while a model streams such text; the test would then time out).
TEST(InlineMarkdown, LongRunsOfUnmatchedMarkersStayLiteral)
{
    const QString inputs[] = {
        QString(20000, u'*'),
        QStringLiteral("*a ").repeated(20000),
        QStringLiteral("_a ").repeated(20000),
        QStringLiteral("[a").repeated(20000),
        QStringLiteral("[a](").repeated(20000),
        QStringLiteral("[a](<").repeated(20000),
        QStringLiteral("a~~ ").repeated(20000),
    };
    for (const QString& input : inputs) {
        QString joined;
        for (const auto& run : InlineMarkdown::parse(input))
            joined += run.text;
        EXPECT_EQ(joined, input) << input.left(10).toStdString();
    }
    EXPECT_FALSE(InlineMarkdown::parse(QStringLiteral("` `` ").repeated(20000)).empty());
}

} // namespace

} // namespace inline_markdown_tests
