/*
 * Feeds byte chunks from a child's standard output and standard error into SidecarLaunchOutput,
 * then checks two results: the first http address whose host matches the one given to the
 * constructor, and the last non-blank line, trimmed. Each case builds a fresh object, calls append
 * once per read in table order, and only then reads detectedURL and lastLine. The cases cover
 * lines and characters split across reads, per-stream partial lines, and the rule that the first
 * accepted address stays while the last line keeps moving. Further tests cover IPv6 hosts, finish
 * on an unterminated line, letter case, overlong lines and the once-only detection callback.
 */
#include "Sidecar/SidecarLaunchOutput.h"

#include <gtest/gtest.h>

namespace sidecar_launch_output_tests {

using Stream = SidecarLaunchOutput::Stream;

namespace {

// One table row. The reads are applied in order, each tagged with its stream. expectedLastLine is
// checked even when no address is expected.
struct Case {
    const char* name;
    std::vector<std::pair<Stream, QByteArray>> reads;
    const char* expectedURL; // nullptr: none detected
    const char* expectedLastLine;
};

} // namespace

TEST(SidecarLaunchOutput, FindsTheListeningAddressAndTheLastLine)
{
    const Stream out = Stream::standardOutput;
    const Stream err = Stream::standardError;
    // Cases worth tracing: a port written 04096 comes back as 4096. A port too large for 64 bits
    // gives no address but still becomes the last line. A line with an invalid UTF-8 byte is
    // dropped whole, so neither its address nor its text counts. In "a\vb\fc\rd" the vertical tab,
    // form feed and carriage return each end a line. The trailing "d" never gets a terminator and
    // stays buffered, so "c" is last.
    const std::vector<Case> cases = {
        {"nothing read", {}, nullptr, "Awaiting sidecar output."},
        {"address amid other text", {{out, "opencode server listening on http://127.0.0.1:4096 (ready)\n"}},
         "http://127.0.0.1:4096", "opencode server listening on http://127.0.0.1:4096 (ready)"},
        {"address on standard error", {{err, "listening on http://127.0.0.1:5000\n"}}, "http://127.0.0.1:5000",
         "listening on http://127.0.0.1:5000"},
        {"blank lines and padding", {{out, "abc\r\n\r\n  def  \r\n"}}, nullptr, "def"},
        {"leading zeros in the port", {{out, "http://127.0.0.1:04096\n"}}, "http://127.0.0.1:4096",
         "http://127.0.0.1:04096"},
        {"line split across reads", {{out, "listening on http://127.0."}, {out, "0.1:4096\n"}}, "http://127.0.0.1:4096",
         "listening on http://127.0.0.1:4096"},
        {"character split across reads",
         {{out, "d\xc3"}, {out, "\xa9j\xc3\xa0 http://127.0.0.1:7000\n"}},
         "http://127.0.0.1:7000", "d\xc3\xa9j\xc3\xa0 http://127.0.0.1:7000"},
        {"carriage return and line feed split across reads", {{out, "one\r"}, {out, "\ntwo\r\n"}}, nullptr, "two"},
        {"streams keep their own unfinished lines",
         {{out, "listening on http://127.0"}, {err, "warn: x\n"}, {out, ".0.1:4100\n"}},
         "http://127.0.0.1:4100", "listening on http://127.0.0.1:4100"},
        {"foreign host is not taken", {{out, "listening on http://10.0.0.5:4096\n"}}, nullptr,
         "listening on http://10.0.0.5:4096"},
        {"foreign host first, then ours in the same line",
         {{out, "proxy http://evil.example:80 -> http://127.0.0.1:4096\n"}}, "http://127.0.0.1:4096",
         "proxy http://evil.example:80 -> http://127.0.0.1:4096"},
        {"first accepted address is kept",
         {{out, "http://127.0.0.1:4096\n"}, {out, "http://127.0.0.1:5000\n"}}, "http://127.0.0.1:4096",
         "http://127.0.0.1:5000"},
        {"invalid UTF-8 line is dropped, the next one counts",
         {{out, "bad \xff http://127.0.0.1:4096\n"}, {out, "good\n"}}, nullptr, "good"},
        {"port beyond 64 bits", {{out, "http://127.0.0.1:99999999999999999999\n"}}, nullptr,
         "http://127.0.0.1:99999999999999999999"},
        {"unicode line separator", {{out, "http://127.0.0.1:4096\xe2\x80\xa8tail\n"}}, "http://127.0.0.1:4096", "tail"},
        {"other separators", {{out, "a\vb\fc\rd"}}, nullptr, "c"},
    };
    // A new object per case, so neither a detected address nor a buffered partial line carries
    // over between rows.
    for (const Case& c : cases) {
        // Every row shares one test body, so the case name labels any failure.
        SCOPED_TRACE(c.name);
        SidecarLaunchOutput output(QStringLiteral("127.0.0.1"));
        for (const auto& [stream, bytes] : c.reads)
            output.append(stream, bytes);
        if (c.expectedURL) {
            // ASSERT returns from the whole test, so the dereference below never runs on an empty
            // optional; the remaining rows are then skipped.
            ASSERT_TRUE(output.detectedURL().has_value());
            EXPECT_EQ(output.detectedURL()->toString().toStdString(), c.expectedURL);
        } else {
            EXPECT_FALSE(output.detectedURL().has_value());
        }
        // Line tracking is checked even in rows where the address is rejected, because it does not
        // depend on detection.
        EXPECT_EQ(output.lastLine().toStdString(), c.expectedLastLine);
    }
}

TEST(SidecarLaunchOutput, AnIPv6HostIsReadBareOrBracketedAndGivenBracketed)
{
    struct Row {
        const char* expectedHost;
        const char* line;
        const char* expectedURL; // nullptr: none detected
    };
    const Row rows[] = {
        // What the engine prints for --hostname ::1.
        {"::1", "opencode server listening on http://::1:4096", "http://[::1]:4096"},
        {"::1", "listening on http://[::1]:5000 (ready)", "http://[::1]:5000"},
        {"::1", "http://[0:0:0:0:0:0:0:1]:4096", "http://[::1]:4096"},
        {"[::1]", "http://::1:4096", "http://[::1]:4096"},
        {"fe80::1", "http://FE80::1:4096", "http://[fe80::1]:4096"},
        {"::1", "http://127.0.0.1:4096", nullptr},
        {"::1", "http://[::2]:4096", nullptr},
        {"::1", "http://::2:4096", nullptr},
        {"127.0.0.1", "http://::1:4096", nullptr},
        {"127.0.0.1", "http://[::1]:4096", nullptr},
    };
    for (const Row& row : rows) {
        // Both the expected host and the line go into the trace, since several rows share a host.
        SCOPED_TRACE(std::string(row.expectedHost) + " / " + row.line);
        SidecarLaunchOutput output(QString::fromLatin1(row.expectedHost));
        // The line feed completes the line, so it is parsed within this single append.
        output.append(Stream::standardOutput, QByteArray(row.line) + '\n');
        if (row.expectedURL) {
            ASSERT_TRUE(output.detectedURL().has_value());
            EXPECT_EQ(output.detectedURL()->toString().toStdString(), row.expectedURL);
        } else {
            EXPECT_FALSE(output.detectedURL().has_value());
        }
    }
    // The static builder gives the same form: brackets for an IPv6 host and none for IPv4. Port 80
    // is kept even though it is the scheme's default.
    EXPECT_EQ(SidecarLaunchOutput::addressURL(QStringLiteral("::1"), 4096).toString(), QStringLiteral("http://[::1]:4096"));
    EXPECT_EQ(SidecarLaunchOutput::addressURL(QStringLiteral("127.0.0.1"), 80).toString(), QStringLiteral("http://127.0.0.1:80"));
}

TEST(SidecarLaunchOutput, EndOfStreamCompletesTheUnfinishedLine)
{
    SidecarLaunchOutput output(QStringLiteral("127.0.0.1"));
    // With no line end the text stays buffered, so lastLine still shows the placeholder.
    output.append(Stream::standardError, "fatal: no project");
    EXPECT_EQ(output.lastLine(), QStringLiteral("Awaiting sidecar output."));
    // finish flushes that stream's unfinished text as a completed line.
    output.finish(Stream::standardError);
    EXPECT_EQ(output.lastLine(), QStringLiteral("fatal: no project"));
}

TEST(SidecarLaunchOutput, HostMatchIgnoresLetterCase)
{
    // The constructor host's letter case differs from the printed host, and the two still match.
    SidecarLaunchOutput output(QStringLiteral("LocalHost"));
    output.append(Stream::standardOutput, "listening on http://localhost:4096\n");
    ASSERT_TRUE(output.detectedURL().has_value());
    EXPECT_EQ(output.detectedURL()->port(), 4096);
}

TEST(SidecarLaunchOutput, EndlessLineIsHandledInBoundedPieces)
{
    SidecarLaunchOutput output(QStringLiteral("127.0.0.1"));
    // The noise is three times maxLineBytes with no line end. The address on the following line
    // must still be found, so overlong text must neither stall parsing nor swallow the next line.
    const QByteArray noise(SidecarLaunchOutput::maxLineBytes * 3, 'x');
    output.append(Stream::standardOutput, noise);
    output.append(Stream::standardOutput, "\nhttp://127.0.0.1:4200\n");
    ASSERT_TRUE(output.detectedURL().has_value());
    EXPECT_EQ(output.detectedURL()->port(), 4200);
}

TEST(SidecarLaunchOutput, ReportsDetectionOnce)
{
    SidecarLaunchOutput output(QStringLiteral("127.0.0.1"));
    int calls = 0;
    output.setOnDetected([&calls] { ++calls; });
    // Both addresses in this one chunk would be accepted, yet the callback fires only for the
    // first, in line with the keep-first rule.
    output.append(Stream::standardOutput, "http://127.0.0.1:1\nhttp://127.0.0.1:2\n");
    EXPECT_EQ(calls, 1);
}

} // namespace sidecar_launch_output_tests
