/*
 * Runs a table of cases through TextPreview::make, which cuts text to a number of lines and a
 * number of user-visible characters, and reports whether anything was cut. Each row holds the
 * input, both limits and the expected text and flag, and a failure is labelled with the row's
 * name.
 */
#include "Support/TextPreview.h"

#include <gtest/gtest.h>

#include <vector>

namespace text_preview_tests {

namespace {

// Concatenates piece count times; a count of zero or less gives an empty string.
QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

struct PreviewCase {
    const char* name;
    QString text;
    int maxLines;
    int maxCharacters;
    // Both the text and the truncated flag are compared, so a row that fits must also expect
    // false.
    TextPreview expected;
};

TEST(TextPreview, CutsToLinesAndGraphemesAsTheChatBlocksShowThem)
{
    // A family emoji: seven code points, eleven UTF-16 units, one character.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA");
    const QString accented = QStringLiteral("e\u0301");
    const QString fiveLines = QStringLiteral("one\ntwo\nthree\nfour\nfive");

    // Text that fits comes back unchanged, even with CR LF and outer blanks, but cut text is
    // rebuilt: CR LF becomes two line ends, other line separators become "\n" and outer blanks are
    // trimmed. For example, "ab\r\ncd" with a limit of 5 characters becomes a, b, \n, \n, c, which
    // is "ab\n\nc". Zero or negative limits always give empty text marked as truncated, even for
    // empty input.
    const std::vector<PreviewCase> cases{
        {"empty text", QString(), 5, 500, {QString(), false}},
        {"five lines fit", fiveLines, 5, 500, {fiveLines, false}},
        {"a trailing newline makes a sixth line", fiveLines + QStringLiteral("\n"), 5, 500, {fiveLines, true}},
        {"untouched text keeps its blanks", QStringLiteral("  a\n b  "), 5, 500, {QStringLiteral("  a\n b  "), false}},
        {"three CR LF lines count as five and fit", QStringLiteral("A\r\nB\r\nC"), 5, 500,
         {QStringLiteral("A\r\nB\r\nC"), false}},
        {"four CR LF lines count as seven", QStringLiteral("A\r\nB\r\nC\r\nD"), 5, 500,
         {QStringLiteral("A\n\nB\n\nC"), true}},
        {"each Unicode newline ends a line", QStringLiteral("a\u2028b\u2029c\u0085d\ve\ff"), 3, 500,
         {QStringLiteral("a\nb\nc"), true}},
        {"600 characters on one line", repeated(QStringLiteral("x"), 600), 5, 500,
         {repeated(QStringLiteral("x"), 500), true}},
        {"cut text ending in spaces is trimmed", repeated(QStringLiteral("y"), 495) + repeated(QStringLiteral(" "), 10), 5, 500,
         {repeated(QStringLiteral("y"), 495), true}},
        {"leading blanks go too once cut", QStringLiteral("  \tlead\n2\n3\n4\n5\n6"), 5, 500,
         {QStringLiteral("lead\n2\n3\n4\n5"), true}},
        {"500 family emoji fit", repeated(family, 500), 5, 500, {repeated(family, 500), false}},
        {"501 flags are cut to 500", repeated(flag, 501), 5, 500, {repeated(flag, 500), true}},
        {"combining marks count with their base", repeated(accented, 4), 5, 3, {repeated(accented, 3), true}},
        // CR LF is one character of the input but two line ends once joined.
        {"CR LF text within both counts", QStringLiteral("ab\r\ncd"), 5, 6, {QStringLiteral("ab\r\ncd"), false}},
        {"CR LF joined as two line ends", QStringLiteral("ab\r\ncd"), 5, 5, {QStringLiteral("ab\n\nc"), true}},
        {"zero lines always truncates", QStringLiteral("anything"), 0, 500, {QString(), true}},
        {"zero lines on empty text", QString(), 0, 500, {QString(), true}},
        {"zero characters", QStringLiteral("abc"), 5, 0, {QString(), true}},
        {"negative limits count as zero", QStringLiteral("abc"), -1, -4, {QString(), true}},
    };
    for (const PreviewCase& c : cases) {
        // Every row is checked, and a failing row does not stop the rows after it.
        const TextPreview actual = TextPreview::make(c.text, c.maxLines, c.maxCharacters);
        EXPECT_EQ(actual.text, c.expected.text) << c.name;
        EXPECT_EQ(actual.truncated, c.expected.truncated) << c.name;
    }
}

} // namespace

} // namespace text_preview_tests
