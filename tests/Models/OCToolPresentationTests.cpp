#include "EngineTestPrinting.h"
#include "Models/DisplayText.h"
#include "Models/OCMessagePart.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <limits>

namespace oc_tool_presentation_tests {

namespace {

using Presentation = OCToolPresentation;

// A part decoded from its JSON, as the engine would send it.
OCMessagePart part(const char* json)
{
    return decodeText<OCMessagePart>(json);
}

OCToolPresentation raw(const char* text)
{
    return {Presentation::RawCode{QString::fromUtf8(text)}};
}

// The empty presentation, expected whenever a part has nothing to show; hasVisibleOutput is false
// only for this one.
const OCToolPresentation none{Presentation::None{}};

OCTodo todo(const char* content, const char* status = "pending", const char* priority = "high")
{
    return {QString::fromUtf8(content), QString::fromUtf8(status), QString::fromUtf8(priority)};
}

OCToolPresentation todos(std::vector<OCTodo> items)
{
    return {Presentation::Todos{std::move(items)}};
}

} // namespace

// The name shown for a part, in order of preference: a non-empty title, then the command (60
// graphemes at most, then "..."), then a file path shortened as the cases show, then the tool
// name, and for a non-tool part its type; a present but empty command or path gives an empty name
// rather than a fallback.
TEST(ToolPresentation, DisplayNames)
{
    // Sixty-one copies of a thumbs-up with a skin-tone modifier: two code points and four UTF-16
    // units each, but one grapheme each.
    const QString emoji61 = QString(61, QChar(0)).replace(QChar(0), QStringLiteral("x")).replace(QStringLiteral("x"), QStringLiteral(u"👍🏽"));
    // Dropping four units removes exactly one emoji, so truncation is shown to count graphemes:
    // cutting at 60 code units would split the fifteenth emoji instead.
    const QString emoji60 = QString(emoji61).chopped(4);
    struct Case {
        QByteArray json;
        QString name;
    };
    // 60 characters are kept whole, and the 61st ("b") triggers the cut to command60 + "...".
    const QString command60 = QString(60, QLatin1Char('a'));
    const QString command61 = command60 + QLatin1Char('b');
    // The spliced JSON shows filePath winning over path, "/Users/me/app/docs/notes.md" keeping its
    // last two components, a trailing slash dropped ("/w/src/" gives "w/src"), and a
    // single-component absolute path shown with a doubled slash ("/etc" gives "//etc").
    const std::vector<Case> cases = {
        {R"({"id":"p","type":"text"})", QStringLiteral("text")},
        {R"({"id":"p","type":"tool","tool":"bash"})", QStringLiteral("bash")},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","title":"List files","input":{"command":"ls"}}})",
         QStringLiteral("List files")},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","title":"","input":{"command":")" + command60.toUtf8() + R"("}}})",
         command60},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","input":{"command":")" + command61.toUtf8() + R"("}}})",
         command60 + QStringLiteral("...")},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","input":{"command":")" + emoji61.toUtf8() + R"("}}})",
         emoji60 + QStringLiteral("...")},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","input":{"command":"","filePath":"/a/b"}}})", QString()},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"running","input":{"filePath":"/Users/me/app/docs/notes.md"}}})",
         QStringLiteral("docs/notes.md")},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"running","input":{"filePath":"main.c","path":"/x/y"}}})",
         QStringLiteral("main.c")},
        {R"({"id":"p","type":"tool","tool":"read","state":{"status":"running","input":{"path":"/etc"}}})", QStringLiteral("//etc")},
        {R"({"id":"p","type":"tool","tool":"read","state":{"status":"running","input":{"filePath":"/main.c"}}})", QStringLiteral("//main.c")},
        {R"({"id":"p","type":"tool","tool":"list","state":{"status":"running","input":{"path":"src/"}}})", QStringLiteral("src")},
        {R"({"id":"p","type":"tool","tool":"list","state":{"status":"running","input":{"path":"/w/src/"}}})", QStringLiteral("w/src")},
        {R"({"id":"p","type":"tool","tool":"list","state":{"status":"running","input":{"path":""}}})", QString()},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"running","input":{}}})", QStringLiteral("edit")},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"running"}})", QStringLiteral("edit")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(json::decode<OCMessagePart>(c.json).toolDisplayName(), c.name);
    }
}

// Unknown or missing statuses read as pending. Output comes from metadata.output while running,
// from output once completed (an empty output still wins over metadata's), and is absent on error
// even when an error text is present.
TEST(ToolPresentation, StatusAndOutput)
{
    using S = OCMessagePart::ToolStatus;
    struct Case {
        const char* json;
        S status;
        std::optional<QString> output;
    };
    const Case cases[] = {
        {R"({"id":"p","type":"tool","tool":"bash"})", S::pending, std::nullopt},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"done"}})", S::pending, std::nullopt},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","metadata":{"output":"partial"}}})", S::running,
         QStringLiteral("partial")},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"completed","output":"","metadata":{"output":"m"}}})",
         S::completed, QString()},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"error","error":"boom"}})", S::error, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto p = part(c.json);
        EXPECT_EQ(p.toolStatus(), c.status);
        EXPECT_EQ(p.toolOutput(), c.output);
    }
}

TEST(ToolPresentation, Bodies)
{
    struct Case {
        QByteArray json;
        OCToolPresentation expected;
    };
    const std::vector<Case> cases = {
        {R"({"id":"p","type":"tool","tool":"bash"})", none},
        {"{\"id\":\"p\",\"type\":\"tool\",\"tool\":\"bash\",\"state\":{\"status\":\"completed\",\"output\":\"\\u001b[31mok\\u001b[0m\\n\"}}",
         raw("ok")},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"completed","output":"  \n\t "}})", none},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"running","metadata":{"output":"  building\n"}}})", raw("building")},
        {R"({"id":"p","type":"tool","tool":"grep","state":{"status":"completed","output":"a.c:1: x"}})", none},
        {R"({"id":"p","type":"text","state":{"status":"completed","output":"x"}})", none},
        // edit: the diff, then the errors of the diagnostics.
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"completed","metadata":{"diff":"+a\n-b"}}})", raw("+a\n-b")},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"completed","metadata":{"diff":"+a\n-b\n","diagnostics":{"b.c":[
            {"severity":2,"message":"careful","range":{"start":{"line":3,"character":0}}},
            {"severity":1,"message":"boom","range":{"start":{"line":0,"character":4}}}]}}}})",
         raw("+a\n-b\n\nb.c\nError [1:5] boom")},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"completed","metadata":{"diff":"  ","diagnostics":{"b.c":[{"severity":2}]}}}})",
         none},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"completed","output":"Edit applied."}})", none},
        // write: nothing without a diagnostics member; the content with one.
        {R"({"id":"p","type":"tool","tool":"write","state":{"status":"completed","input":{"content":"int x;\n"},"metadata":{}}})", none},
        {R"({"id":"p","type":"tool","tool":"write","state":{"status":"completed","input":{"content":"int x;\n"},"metadata":{"diagnostics":{}}}})",
         raw("int x;")},
        {R"({"id":"p","type":"tool","tool":"write","state":{"status":"completed","metadata":{"diagnostics":{"a.c":[{"message":"bad"}]}}}})",
         raw("a.c\nError bad")},
        // apply_patch: file blocks, else the diff.
        {R"({"id":"p","type":"tool","tool":"apply_patch","state":{"status":"completed","metadata":{"files":[
            {"type":"add","relativePath":"x/y.c","patch":"+1"}]}}})", raw("# Created x/y.c\n+1")},
        {R"({"id":"p","type":"tool","tool":"apply_patch","state":{"status":"completed","metadata":{"files":[],"diff":" d "}}})", raw("d")},
        {R"({"id":"p","type":"tool","tool":"apply_patch","state":{"status":"completed","metadata":{"files":[
            {"type":"delete","relativePath":"x/y.c","deletions":1},{"type":"delete","filePath":"/w/z.c"},
            {"type":"move","filePath":"/w/a.c","relativePath":"b.c","patch":" \n"},{"type":"update"}],
            "diff":"ignored","diagnostics":{"b.c":[{"severity":1,"message":"e"}]}}}})",
         raw("# Deleted x/y.c\n-1 line\n\n# Deleted /w/z.c\n-0 lines\n\n# Moved /w/a.c -> b.c\n\nPatched Patch\n\nb.c\nError e")},
        // question: one block per answer list.
        {R"({"id":"p","type":"tool","tool":"question","state":{"status":"completed","input":{"questions":[
            {"question":"Which colour?","header":"Colour","options":[]},{"question":"Which size?","header":"Size","options":[]}]},
            "metadata":{"answers":[["Red"],[]]}}})", raw("Which colour?\nRed\n\nWhich size?\n(no answer)")},
        {R"({"id":"p","type":"tool","tool":"question","state":{"status":"completed","input":{"questions":[
            {"question":"Q1","header":"H","options":[]},{"question":"Q2","header":"H","options":[]}]},
            "metadata":{"answers":[["A"],["A","B"],["C"]]}}})", raw("Q1\nA\n\nQ2\nA, B\n\nQuestion 3\nC")},
        {R"({"id":"p","type":"tool","tool":"question","state":{"status":"completed","metadata":{"answers":[]}}})", none},
        {R"({"id":"p","type":"tool","tool":"question","state":{"status":"completed","output":"answered","metadata":{}}})", none},
        // todo lists, whatever the tool.
        {R"({"id":"p","type":"tool","tool":"todowrite","state":{"status":"completed","output":"[{\"content\":\"a\",\"status\":\"pending\",\"priority\":\"high\"}]"}})",
         todos({todo("a")})},
        {R"({"id":"p","type":"tool","tool":"todowrite","state":{"status":"error","metadata":{"output":"{\"todos\":[{\"content\":\"a\",\"status\":\"pending\",\"priority\":\"high\"}]}"}}})",
         todos({todo("a")})},
        {R"({"id":"p","type":"tool","tool":"todowrite","state":{"status":"completed","output":"{\"todos\":[{\"content\":\"a\",\"status\":\"pending\"}]}"}})",
         none},
        {R"({"id":"p","type":"tool","tool":"todowrite","state":{"status":"running","input":{"todos":[{"content":"a","status":"pending","priority":"high"}]},"metadata":{}}})",
         none},
        {R"({"id":"p","type":"tool","tool":"todowrite","state":{"status":"running",
            "input":{"todos":[{"content":"in","status":"pending","priority":"high"}]},
            "metadata":{"todos":[{"content":"meta","status":"pending","priority":"high"}]}}})", todos({todo("in")})},
        {R"({"id":"p","type":"tool","tool":"todowrite","state":{"status":"running","input":{"todos":[]},
            "metadata":{"todos":[{"content":"meta","status":"pending","priority":"high"}]}}})", todos({todo("meta")})},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"completed","output":"[{\"content\":\"a\",\"status\":\"done\",\"priority\":\"low\"}]"}})",
         todos({todo("a", "done", "low")})},
        {R"({"id":"p","type":"tool","tool":"bash","state":{"status":"completed","output":"[]"}})", raw("[]")},
        {R"({"id":"p","type":"tool","tool":"edit","state":{"status":"completed","metadata":{"diff":"+a",
            "todos":[{"content":"t","status":"pending","priority":"high"}]}}})", todos({todo("t")})},
    };
    // Each case decodes a full part and compares the whole presentation, so the variant kind and
    // its payload must both match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(json::decode<OCMessagePart>(c.json).toolPresentation(), c.expected);
    }
    EXPECT_FALSE(none.hasVisibleOutput());
    EXPECT_TRUE(todos({}).hasVisibleOutput());
    EXPECT_TRUE(raw("").hasVisibleOutput());
}

// Files print in name order (a.c before z.c whatever their JSON order), separated by a blank line.
// Only severity 1 or a missing severity counts as an error, so w.c (a warning only) is left out.
// Each file lists at most three errors: a.c has four (e1, e2, e3, e4), so the fourth becomes "...
// and 1 more".
TEST(ToolPresentation, DiagnosticsText)
{
    const auto metadata = decodeText<OCToolMetadata>(R"({"diagnostics":{
        "z.c": [{"message":"z1"}],
        "a.c": [{"severity":1,"message":"e1","range":{"start":{"line":0,"character":0}}},
                {"severity":3,"message":"info"},
                {"severity":1,"message":"e2"},
                {"severity":7,"message":"odd"},
                {"message":"e3"},
                {"severity":1,"message":"e4"}],
        "w.c": [{"severity":2,"message":"warn"}]}})");
    EXPECT_EQ(metadata.diagnosticsText(),
              QStringLiteral("a.c\nError [1:1] e1\nError e2\nError e3\n... and 1 more\n\nz.c\nError z1"));
    const auto three = decodeText<OCToolMetadata>(R"({"diagnostics":{"a.c":[{"message":"1"},{"message":"2"},{"message":"3"}]}})");
    // Exactly three errors print with no "more" line, so the limit is inclusive.
    EXPECT_EQ(three.diagnosticsText(), QStringLiteral("a.c\nError 1\nError 2\nError 3"));
    // A file whose diagnostics hold no errors leaves no text at all, so the result is absent
    // rather than an empty string.
    EXPECT_FALSE(decodeText<OCToolMetadata>(R"({"diagnostics":{"a.c":[{"severity":4}]}})").diagnosticsText().has_value());
    EXPECT_FALSE(OCToolMetadata{}.diagnosticsText().has_value());
}

// A diagnostic prints as a label, an optional 1-based [line:character] and the message. Severities
// 2, 3 and 4 are Warning, Info and Hint, and anything else (0 or absent) is Error. Trailing white
// space of the message is dropped but its leading space stays, and "%1 %2" passes through
// literally.
TEST(ToolPresentation, PrettyText)
{
    // With line = max, adding one for display must not overflow qint64: the expected text carries
    // 9223372036854775808 exactly.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        OCDiagnostic diagnostic;
        const char* text;
    };
    // Negative positions are not clamped: -1 and -5 simply become 0 and -4.
    const Case cases[] = {
        {{2, QStringLiteral("unused"), OCDiagnosticRange{{9, 0}, OCDiagnosticPosition{9, 5}}}, "Warning [10:1] unused"},
        {{3, QStringLiteral("fyi"), std::nullopt}, "Info fyi"},
        {{4, std::nullopt, std::nullopt}, "Hint"},
        {{std::nullopt, std::nullopt, OCDiagnosticRange{{0, 0}, std::nullopt}}, "Error [1:1]"},
        {{0, QStringLiteral(" spaced \n"), std::nullopt}, "Error  spaced"},
        {{1, QStringLiteral("%1 %2"), OCDiagnosticRange{{-1, -5}, std::nullopt}}, "Error [0:-4] %1 %2"},
        {{1, QStringLiteral("edge"), OCDiagnosticRange{{max, max - 1}, std::nullopt}},
         "Error [9223372036854775808:9223372036854775807] edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.diagnostic.prettyText(), QString::fromUtf8(c.text));
    }
}

// A patch file prints as a header followed by its trimmed patch. Delete shows "-N lines" from
// deletions (0 when absent, singular for 1) and ignores any patch. Move shows filePath ->
// relativePath, falling back to relativePath for the source, so movePath is not shown. A blank
// relativePath falls back to the trimmed filePath, and "Patch" stands in when no path is present.
TEST(ToolPresentation, PatchFileText)
{
    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {R"({"type":"add","relativePath":"x/y.c","patch":"+1\n"})", "# Created x/y.c\n+1"},
        {R"({"type":"delete","relativePath":"x/y.c","deletions":1})", "# Deleted x/y.c\n-1 line"},
        {R"({"type":"delete","relativePath":"x/y.c","patch":"-a"})", "# Deleted x/y.c\n-0 lines"},
        {R"({"type":"delete","filePath":"/w/y.c","deletions":12})", "# Deleted /w/y.c\n-12 lines"},
        {R"({"type":"move","filePath":"/w/a.c","relativePath":"b.c"})", "# Moved /w/a.c -> b.c"},
        {R"({"type":"move","relativePath":"b.c","movePath":"/w/c.c"})", "# Moved b.c -> b.c"},
        {R"({"type":"update"})", "Patched Patch"},
        {R"({"relativePath":"  ","filePath":" /w/a.c ","patch":"@@\n+x"})", "Patched /w/a.c\n@@\n+x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeText<OCPatchFile>(c.json).presentationText(), QString::fromUtf8(c.text));
    }
}

// Only CSI sequences (ESC '[' parameters, then a final letter) are removed, including unterminated
// ones at the end and private ones with '?'. A lone ESC, or an ESC not followed by '[', stays, as
// does an OSC title sequence, and surrogate pairs are untouched.
TEST(ToolPresentation, AnsiStripping)
{
    struct Case {
        const char16_t* input;
        const char16_t* output;
    };
    const Case cases[] = {
        {u"\x1b[31mred\x1b[0m", u"red"},
        {u"\x1b[1;32;40mbold\x1b[m", u"bold"},
        {u"a\x1b[", u"a"},
        {u"a\x1b[12;3", u"a"},
        {u"end\x1b", u"end\x1b"},
        {u"\x1b]0;title\x07x", u"\x1b]0;title\x07x"},
        {u"a\x1b\x1b[0mb", u"a\x1b" u"b"},
        {u"\x1b[?25lhidden\x1b[?25h", u"hidden"},
        {u"plain text", u"plain text"},
        {u"\x1b[31m👍🏽\x1b[0m", u"👍🏽"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf16(c.input);
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(displayText::strippingAnsiSequences(input), QString::fromUtf16(c.output));
    }
}

TEST(ToolPresentation, Trimming)
{
    // Trimming covers Unicode white space beyond ASCII: no-break space, line separator, NEL
    // (U+0085) and the ideographic space all go, along with tab and CR LF.
    EXPECT_EQ(displayText::trimmed(QStringLiteral(u"\u00a0\u2028\t x y\r\n\u0085\u3000")), QStringLiteral("x y"));
    // Other white space is not trimmed.
    EXPECT_EQ(displayText::trimmed(QStringLiteral(u"\u200bx\u200b")), QStringLiteral(u"\u200bx\u200b"));
    // nonEmptyTrimmed turns blank text and absent input alike into nullopt, so callers need check
    // for only one empty case.
    EXPECT_FALSE(displayText::nonEmptyTrimmed(QStringLiteral(" \n")).has_value());
    EXPECT_FALSE(displayText::nonEmptyTrimmed(std::nullopt).has_value());
    // Counts graphemes, not code units: e plus a combining accent, the emoji with its modifier and
    // the two-letter flag are one each, giving 3.
    EXPECT_EQ(displayText::characterCount(QStringLiteral(u"e\u0301👍🏽🇫🇷")), 3);
}

// Texts made only of characters below U+0300 are counted without the grapheme analysis: the count
// must be the analysis's own for every mix of the kinds of character found there.
TEST(ToolPresentation, CharacterCountOfSimpleTextsIsTheGraphemeCount)
{
    // Letters, spaces, line breaks, controls (NUL, ESC, DEL, NEL), the no-break space, soft
    // hyphen, é and U+02FF, the last code point below U+0300; 13 kinds give 13³ = 2197
    // three-character texts.
    const char16_t kinds[] = {u'a', u' ', u'\t', u'\n', u'\r', 0x00, 0x1b, 0x7f, 0x85, 0xa0, 0xad, 0xe9, 0x2ff};
    // Reference count: every boundary after position 0 ends one grapheme, and toNextBoundary
    // returns -1 at the end, which stops the loop.
    const auto graphemes = [](const QString& text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype count = 0;
        while (finder.toNextBoundary() > 0)
            ++count;
        return count;
    };
    for (const char16_t a : kinds)
        for (const char16_t b : kinds)
            for (const char16_t c : kinds) {
                const QString text = QString(QChar(a)) + QChar(b) + QChar(c);
                // ASSERT stops at the first mismatch, and the three code units are streamed so the
                // failing mix can be named.
                ASSERT_EQ(displayText::characterCount(text), graphemes(text)) << int(a) << ' ' << int(b) << ' ' << int(c);
            }
    EXPECT_EQ(displayText::characterCount(QString()), 0);
    // CR LF is one grapheme but LF CR is two: a, CRLF, CRLF, b, LF and CR give 6.
    EXPECT_EQ(displayText::characterCount(QStringLiteral("a\r\n\r\nb\n\r")), 6);
    // One character at U+0300 or above sends the whole text through the analysis.
    EXPECT_EQ(displayText::characterCount(QStringLiteral(u"x\r\ne\u0301")), 3);
}

} // namespace oc_tool_presentation_tests
