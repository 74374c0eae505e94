/*
 * Checks the reporter that writes progress records as one JSON object per line. It covers how a
 * record is formatted, how records are appended to a status file, and what happens when the file
 * cannot be opened or its folder is missing. It also checks how the auto-exit delay text is parsed
 * and turned into nanoseconds. The formatting and parsing cases call static functions directly,
 * while the file cases write into a temporary folder. LogCapture and UnprivilegedFileAccess change
 * process-wide state in their constructors and restore it in their destructors, so each must live
 * only as long as the block that needs it.
 */
#include "Shell/DevLoopReporter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dev_loop_reporter_tests {

namespace {

// Returns a fixed marker when the file cannot be opened, so a missing or unreadable file fails the
// byte comparison visibly instead of reading as empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Collects what the code under test logs.
class LogCapture {
public:
    // The captured list is static and shared by every instance, so it is cleared before the
    // handler is installed. The previous handler is kept so the destructor can put it back.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static const QStringList& lines() { return s_lines; }

private:
    // Only the message text is kept; type and context are dropped, so assertions match on the text
    // alone.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Root may open any file; for the length of the scope file access is checked as user "nobody".
class UnprivilegedFileAccess {
public:
    UnprivilegedFileAccess()
    {
        // Only root is switched, because a process with another uid is already refused by the
        // read-only mode and cannot change its filesystem uid anyway. The destructor resets to uid
        // 0 under the same check.
        if (::geteuid() == 0)
            ::setfsuid(65534);
    }
    ~UnprivilegedFileAccess()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
    }
};

TEST(DevLoopReporter, ARecordIsOneCompactJsonObjectLine)
{
    // A missing detail and an empty detail both give a record with only the phase key.
    EXPECT_EQ(DevLoopReporter::line(QStringLiteral("launch"), std::nullopt), QByteArray("{\"phase\":\"launch\"}\n"));
    EXPECT_EQ(DevLoopReporter::line(QStringLiteral("ui-ready"), QString()), QByteArray("{\"phase\":\"ui-ready\"}\n"));

    const QByteArray withDetail = DevLoopReporter::line(QStringLiteral("sidecar-pid"), QStringLiteral("4242"));
    ASSERT_TRUE(withDetail.endsWith('\n'));
    EXPECT_EQ(withDetail.count('\n'), 1);
    // No space anywhere means the JSON is written in compact form rather than indented.
    EXPECT_FALSE(withDetail.contains(' '));
    const QJsonObject object = QJsonDocument::fromJson(withDetail).object();
    EXPECT_EQ(object, (QJsonObject{{QStringLiteral("phase"), QStringLiteral("sidecar-pid")},
                                   {QStringLiteral("detail"), QStringLiteral("4242")}}));
}

TEST(DevLoopReporter, TheFirstRecordCreatesTheFileAndLaterOnesAppend)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("status.jsonl"));
    // The file does not exist yet, so this first append must create it.
    DevLoopReporter::append(path, QStringLiteral("launch"));
    EXPECT_EQ(contents(path), QByteArray("{\"phase\":\"launch\"}\n"));

    DevLoopReporter::append(path, QStringLiteral("sidecar-forced"), QStringLiteral("77"));
    DevLoopReporter::append(path, QStringLiteral("terminate"));
    // Three records end in three newlines, so splitting yields a fourth, empty element after the
    // last record.
    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray("{\"phase\":\"launch\"}"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("detail")).toString(), QStringLiteral("77"));
    EXPECT_EQ(lines[2], QByteArray("{\"phase\":\"terminate\"}"));
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST(DevLoopReporter, AnExistingFileKeepsItsLinesAndIsNeverTruncated)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("status.jsonl"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"phase\":\"earlier\"}\n");
    }
    // The earlier line written directly is kept, and the new record follows it.
    DevLoopReporter::append(path, QStringLiteral("launch"));
    EXPECT_EQ(contents(path), QByteArray("{\"phase\":\"earlier\"}\n{\"phase\":\"launch\"}\n"));
}

TEST(DevLoopReporter, AFileThatCannotBeOpenedForAppendingIsLoggedAndKept)
{
    QTemporaryDir folder;
    // Lets other users enter the temporary folder, so the unprivileged identity reaches the file
    // and is refused by the file's own mode rather than by the folder's.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString path = folder.filePath(QStringLiteral("status.jsonl"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"phase\":\"watched\"}\n");
    }
    // The file becomes read-only for everyone, so appending fails once access is checked as a
    // non-root user.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    LogCapture log;
    {
        // Scoped to the single append so the filesystem uid is back to root before the contents
        // and the log are inspected.
        const UnprivilegedFileAccess asNobody;
        DevLoopReporter::append(path, QStringLiteral("launch"));
    }
    EXPECT_EQ(contents(path), QByteArray("{\"phase\":\"watched\"}\n"));
    // Exactly one log line is expected, and it must name the file's path.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[QueltCode] Status file"))) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains(path));
}

TEST(DevLoopReporter, AnUnwritablePlaceIsIgnoredQuietly)
{
    QTemporaryDir folder;
    // The subfolder does not exist, so append cannot create the file.
    const QString path = folder.filePath(QStringLiteral("missing/status.jsonl"));
    DevLoopReporter::append(path, QStringLiteral("launch"));
    // An empty path is tried as well; neither call may leave any entry in the temporary folder.
    DevLoopReporter::append(QString(), QStringLiteral("launch"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST(DevLoopReporter, TheAutoExitDelayIsReadAsAWholeCLocaleNumber)
{
    // Only whole strings in C-locale notation parse. Negatives and exponents are accepted. Leading
    // or trailing whitespace, a unit suffix, a comma separator, a non-ASCII digit, an embedded
    // null character, an empty string or a word all give no value.
    const std::vector<std::pair<QString, std::optional<double>>> cases{
        {QStringLiteral("5"), 5.0},
        {QStringLiteral("2.5"), 2.5},
        {QStringLiteral("2.5e0"), 2.5},
        {QStringLiteral("25E-1"), 2.5},
        {QStringLiteral("0"), 0.0},
        {QStringLiteral("-1"), -1.0},
        {QStringLiteral(" 5"), std::nullopt},
        {QStringLiteral("\t5"), std::nullopt},
        {QStringLiteral("\n5"), std::nullopt},
        {QStringLiteral("5 "), std::nullopt},
        {QStringLiteral("5s"), std::nullopt},
        {QStringLiteral("2,5"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("five"), std::nullopt},
        {QStringLiteral("5\u0660"), std::nullopt},
        {QString::fromUtf16(u"5\0" "1", 3), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DevLoopReporter::parseAutoExitSeconds(text), expected) << text.toStdString();
}

TEST(DevLoopReporter, TheDelayBecomesWholeNanosecondsWithinRange)
{
    // Seconds become whole nanoseconds by truncation: 1.9e-9 s is 1.9 ns and gives 1. Likewise
    // -0.5e-9 s is -0.5 ns and truncates to 0, which is accepted, while -2 s gives no value. 1e10
    // s is 1e19 ns and still fits in quint64, but 2e10 s would be 2e19 ns and is rejected, as are
    // infinity and NaN.
    const std::vector<std::pair<double, std::optional<quint64>>> cases{
        {5.0, 5'000'000'000ull},
        {2.5, 2'500'000'000ull},
        {1.9e-9, 1ull},
        {0.0, 0ull},
        {-0.5e-9, 0ull},
        {-2.0, std::nullopt},
        {1e10, 10'000'000'000'000'000'000ull},
        {2e10, std::nullopt},
        {INFINITY, std::nullopt},
        {NAN, std::nullopt},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(DevLoopReporter::nanoseconds(seconds), expected) << seconds;
}

} // namespace

} // namespace dev_loop_reporter_tests
