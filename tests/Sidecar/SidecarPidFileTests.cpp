/*
 * Exercises SidecarPidFile, which writes a process number to a file and reads it back, along with
 * its static helpers: the default location, a process's executable path, and whether a process is
 * alive. The tests write the file directly with writeFile to feed recordedProcessID malformed
 * content. They check the helpers against the test process itself.
 */
#include "Sidecar/SidecarPidFile.h"
#include "SidecarTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace sidecar_pid_file_tests {

using sidecar_test::readFile;
using sidecar_test::writeFile;

TEST(SidecarPidFile, RecordsThePidWithOneLineFeedCreatingFolders)
{
    QTemporaryDir dir;
    // The nested folders do not exist in the fresh temporary directory, so record has to create
    // them.
    const SidecarPidFile file(dir.filePath(QStringLiteral("QueltCode/sidecar/opencode.pid")));
    file.record(4242);
    EXPECT_EQ(readFile(file.path()), QByteArray("4242\n"));
    EXPECT_EQ(file.recordedProcessID(), 4242);
    // A second record replaces the content rather than appending to it.
    file.record(77);
    EXPECT_EQ(readFile(file.path()), QByteArray("77\n"));
    file.remove();
    EXPECT_FALSE(QFile::exists(file.path()));
    file.remove(); // a missing file is fine
    // Once the file is gone, reading yields an empty optional rather than an error.
    EXPECT_FALSE(file.recordedProcessID().has_value());
}

TEST(SidecarPidFile, ReadsOnlyPlainNumbersOfAtLeastTwo)
{
    QTemporaryDir dir;
    const SidecarPidFile file(dir.filePath(QStringLiteral("opencode.pid")));
    // Surrounding whitespace, a leading plus sign and a trailing CR LF are accepted. 0 and 1 are
    // refused, as are a minus sign, hex, two numbers, a value past the 32-bit range, and non-text
    // bytes.
    const struct {
        QByteArray content;
        std::optional<qint32> pid;
    } cases[] = {
        {"4242\n", 4242},  {"  4242 \n\n", 4242}, {"\t+17\r\n", 17}, {"2", 2},        {"1\n", std::nullopt},
        {"0", std::nullopt}, {"-7", std::nullopt}, {"word", std::nullopt}, {"", std::nullopt}, {"  \n", std::nullopt},
        {"12 34", std::nullopt}, {"99999999999", std::nullopt}, {"0x10", std::nullopt}, {"\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // The same path is overwritten for every case.
        writeFile(file.path(), c.content);
        EXPECT_EQ(file.recordedProcessID(), c.pid);
    }
}

TEST(SidecarPidFile, DefaultLocationIsUnderApplicationSupport)
{
    EXPECT_TRUE(SidecarPidFile::defaultPath().endsWith(QStringLiteral("/QueltCode/sidecar/opencode.pid")));
}

TEST(SidecarPidFile, ProcessPathAndLiveness)
{
    const auto own = SidecarPidFile::processPath(qint32(::getpid()));
    ASSERT_TRUE(own.has_value());
    // The expected side is run through canonicalFilePath, so processPath has to return the
    // resolved path of the running test binary.
    EXPECT_EQ(*own, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_TRUE(SidecarPidFile::isAlive(qint32(::getpid())));
    // Pid numbers this high are never handed out.
    EXPECT_FALSE(SidecarPidFile::processPath(0x3ffffff0).has_value());
    EXPECT_FALSE(SidecarPidFile::isAlive(0x3ffffff0));
}

} // namespace sidecar_pid_file_tests
