// Where pasted and dropped data is written: a private folder, names that never collide, whole
// files, and yesterday's files removed.

#include "Chat/PastedDataStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>

namespace composer_pasted_data_tests {

namespace {

// Permission bits only, from lstat so a link reports its own mode rather than its target's; a
// folder made with mode 040700 yields 0700. A path that cannot be stat'ed gives -1, which matches
// no mode, so a missing folder fails the comparison.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Sets or unsets one environment variable for a scope and puts back the earlier state on
// destruction; a null QByteArray means unset, while an empty but non-null one sets an empty value.
class EnvOverride {
public:
    // The old value and whether it existed are read in the initializer list, before the body
    // changes anything; m_had is needed because qgetenv returns an empty array both for unset and
    // for set-to-empty.
    EnvOverride(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(PastedDataStore, TheFolderIsPrivateEvenWhenItExistedOpen)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/quelt-attachments");
    PastedDataStore fresh(folder);
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(modeOf(folder), 0700);

    // Opening the folder up between the two opens shows that open() tightens a folder that already
    // exists, not only one it creates.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    PastedDataStore again(folder);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(modeOf(folder), 0700);
}

TEST(PastedDataStore, ALinkInPlaceOfTheFolderIsRefusedAndNothingIsWritten)
{
    QTemporaryDir root;
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    const QString folder = root.path() + QStringLiteral("/quelt-attachments");
    // The link points at a real directory, so following it would succeed; a refusal has to come
    // from checking the folder itself.
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    PastedDataStore store(folder);
    EXPECT_FALSE(store.open());
    // A write after a refused open must still fail and must not go through the link, which the
    // empty directory listing below confirms.
    EXPECT_FALSE(store.write("data", QStringLiteral("png"), QStringLiteral("pasted")).has_value());
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
}

TEST(PastedDataStore, BlobsWrittenAtOnceGetDistinctNamesAndWholeContents)
{
    QTemporaryDir root;
    PastedDataStore store(root.path() + QStringLiteral("/quelt-attachments"));
    ASSERT_TRUE(store.open());
    // Forty writes on at most eight threads run several writes at once; blob i is its decimal
    // digits repeated 1000 times, so i = 17 gives 2000 bytes of "1717…".
    constexpr int count = 40;
    std::mutex mutex;
    QList<QUrl> urls;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int i = 0; i < count; ++i)
        pool.start([&, i] {
            const auto url = store.write(QByteArray::number(i).repeated(1000), QStringLiteral("png"), QStringLiteral("pasted"));
            // The results list is shared by every task, so each append is made under the lock.
            std::lock_guard lock(mutex);
            if (url)
                urls << *url;
        });
    pool.waitForDone();
    // Every single write returned a URL; a failed write would leave fewer than count entries.
    ASSERT_EQ(urls.size(), count);
    QSet<QString> names;
    for (const QUrl& url : urls) {
        const QFileInfo file(url.toLocalFile());
        names.insert(file.fileName());
        // The name is "pasted-", thirteen digits, an optional "-n" suffix and ".png".
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^pasted-\\d{13}(-\\d+)?\\.png$")).match(file.fileName()).hasMatch())
            << file.fileName().toStdString();
        QFile read(file.filePath());
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        const QByteArray bytes = read.readAll();
        // A whole blob is a multiple of 1000 bytes and equals its first size/1000 bytes repeated
        // 1000 times; for i = 17 that is 2000 bytes and the prefix "17". A cut or interleaved file
        // fails one of these checks.
        EXPECT_EQ(bytes.size() % 1000, 0);
        EXPECT_EQ(bytes, bytes.left(bytes.size() / 1000).repeated(1000));
    }
    EXPECT_EQ(names.size(), count);
    // Exactly count files in the folder means each blob has its own file and nothing else is left
    // behind.
    EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files).size(), count) << "no temporary files are left";
}

TEST(PastedDataStore, FilesOlderThanADayAreRemovedWhenItOpens)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/quelt-attachments");
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Writes one byte and then backdates the file's modification time.
    auto place = [&](const QString& name, const QDateTime& modified) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Written out first, or the write at close would stamp the file anew.
        file.flush();
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // Twenty-five and twenty-three hours straddle the one-day limit; open(now) takes the same
    // reference time, so the cutoff does not depend on when the test runs.
    place(QStringLiteral("pasted-old.png"), now.addSecs(-25 * 3600));
    place(QStringLiteral("dropped-recent.pdf"), now.addSecs(-23 * 3600));
    PastedDataStore store(folder);
    ASSERT_TRUE(store.open(now));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("dropped-recent.pdf")});
}

TEST(PastedDataStore, TheDefaultFolderIsTheSessionsRuntimeFolderOrTheUsersCache)
{
    {
        // With XDG_RUNTIME_DIR set, the folder is placed directly inside it.
        EnvOverride runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(PastedDataStore::defaultFolder(), QStringLiteral("/run/user/4242/quelt-attachments"));
    }
    {
        // A null value unsets the runtime variable, so the cache folder is used; the check also
        // requires a result outside the temporary directory.
        EnvOverride runtime("XDG_RUNTIME_DIR", QByteArray());
        EnvOverride cache("XDG_CACHE_HOME", "/home/someone/.cache");
        const QString folder = PastedDataStore::defaultFolder();
        EXPECT_TRUE(folder.startsWith(QStringLiteral("/home/someone/.cache/"))) << folder.toStdString();
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/quelt-attachments")));
        EXPECT_FALSE(folder.startsWith(QDir::tempPath()));
    }
}

TEST(PastedDataStore, ExtensionsByType)
{
    // png, tiff and pdf keep their own extension, jpeg and gif map to png, and any other type maps
    // to bin.
    const std::pair<const char*, const char*> cases[] = {
        {"image/png", "png"}, {"image/tiff", "tiff"}, {"application/pdf", "pdf"},
        {"image/jpeg", "png"}, {"image/gif", "png"}, {"application/octet-stream", "bin"}, {"application/zip", "bin"},
    };
    for (const auto& [type, extension] : cases)
        EXPECT_EQ(PastedDataStore::extensionForType(QString::fromLatin1(type)), QString::fromLatin1(extension)) << type;
}

} // namespace composer_pasted_data_tests
