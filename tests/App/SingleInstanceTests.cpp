/*
 * Checks that a running SingleInstance, once it calls listen on a socket path, receives links
 * handed over by a later launch and emits them through activated. Each test uses its own temporary
 * folder, so socket paths never collide between tests. Delivery is asynchronous, so the spy is
 * polled with waitUntil while the event loop runs. The remaining tests cover refusing a second
 * listener, taking over a leftover socket file, owner-only permissions, dropping foreign schemes,
 * refusing an oversized message and picking links out of launch arguments.
 */
#include "Shell/SingleInstance.h"
#include "AsyncTestHelpers.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace single_instance_tests {

namespace {

TEST(SingleInstance, ASecondLaunchHandsItsLinkToTheRunningApp)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy activations(&running, &SingleInstance::activated);

    const QUrl link(QStringLiteral("queltcode://auth/callback?token=abc123"));
    ASSERT_TRUE(SingleInstance::handToRunningInstance(path, {link}));
    // The spy only fills while the event loop runs, so checking the count right after the
    // hand-over would still see zero; waitUntil keeps polling for up to 10000 ms.
    ASSERT_TRUE(waitUntil([&] { return activations.count() == 1; }, 10000));
    EXPECT_EQ(activations.first().first().value<QList<QUrl>>(), QList<QUrl>{link});
}

TEST(SingleInstance, ALaunchWithoutLinksOnlyAsksForTheWindow)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy activations(&running, &SingleInstance::activated);

    // An empty link list still produces exactly one activation, carrying an empty list.
    ASSERT_TRUE(SingleInstance::handToRunningInstance(path, {}));
    ASSERT_TRUE(waitUntil([&] { return activations.count() == 1; }, 10000));
    EXPECT_TRUE(activations.first().first().value<QList<QUrl>>().isEmpty());
}

TEST(SingleInstance, WithNoRunningAppTheLaunchGoesOn)
{
    QTemporaryDir folder;
    // The third argument, 1000, bounds how long the hand-over tries; false tells the caller that
    // nobody answered on the path.
    EXPECT_FALSE(SingleInstance::handToRunningInstance(folder.filePath(QStringLiteral("none.socket")), {}, 1000));
}

TEST(SingleInstance, OnlyOneInstanceListensAndAStaleSocketIsReplaced)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    {
        // A crashed run leaves its socket file behind, with nobody listening on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zero-initialised so the copied path stays NUL-terminated; the size check below leaves
        // room for that terminator.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        ASSERT_LT(encoded.size(), qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, encoded.constData(), encoded.size());
        // Binding creates the socket file on disk, and closing without ever listening leaves a
        // file that nobody accepts on.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance first(path);
    // listen succeeds even though the file already exists, so it must tell an unanswered socket
    // from a live one and take the path over.
    ASSERT_TRUE(first.listen());
    SingleInstance second(path);
    // A second object on the same path meets a live listener and refuses, while a hand-over to
    // that path still succeeds.
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(SingleInstance::handToRunningInstance(path, {}));
}

TEST(SingleInstance, TheSocketIsPrivateToTheUser)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    const QFileInfo socket(path);
    // Only the group and other read and write bits are masked in, so the owner's bits are not
    // checked here.
    EXPECT_EQ(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    // The default file name ends with the numeric user id from getuid, which keeps each user's
    // instances apart.
    EXPECT_TRUE(SingleInstance::defaultServerPath().endsWith(QStringLiteral("/queltcode-%1.socket").arg(::getuid())));
}

TEST(SingleInstance, OnlyAppLinksArePassedOn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy activations(&running, &SingleInstance::activated);

    // A peer writing its own message: foreign schemes and junk lines are dropped.
    QLocalSocket peer;
    peer.connectToServer(path);
    ASSERT_TRUE(peer.waitForConnected(10000));
    // Of these four lines only the last survives, even though its scheme is written in mixed case.
    peer.write("file:///etc/passwd\nhttps://example.com/\nnot a url at all\nQueltCode://open?x=1\n");
    ASSERT_TRUE(peer.waitForBytesWritten(10000));
    peer.disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return activations.count() == 1; }, 10000));
    const auto links = activations.first().first().value<QList<QUrl>>();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().host(), QStringLiteral("open"));
}

TEST(SingleInstance, AnOversizedMessageIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy activations(&running, &SingleInstance::activated);

    QLocalSocket peer;
    peer.connectToServer(path);
    ASSERT_TRUE(peer.waitForConnected(10000));
    // A single line of more than 200 KiB; the server is expected to drop it rather than emit it.
    peer.write("queltcode://open?pad=" + QByteArray(200 * 1024, 'a') + '\n');
    // The wait is not asserted: the server may close the connection before every byte leaves, so
    // either an empty write buffer or a lost connection ends it.
    waitUntil([&] { return peer.bytesToWrite() == 0 || peer.state() != QLocalSocket::ConnectedState; }, 10000);
    peer.disconnectFromServer();
    // A small message after it still gets through, so the server kept serving.
    ASSERT_TRUE(SingleInstance::handToRunningInstance(path, {QUrl(QStringLiteral("queltcode://after"))}));
    ASSERT_TRUE(waitUntil([&] { return !activations.isEmpty(); }, 10000));
    // Any activation still pending from the oversized message gets its chance to arrive here, so
    // the count of one below shows that it was never emitted.
    drainEventLoop();
    ASSERT_EQ(activations.count(), 1);
    EXPECT_EQ(activations.first().first().value<QList<QUrl>>().first().host(), QStringLiteral("after"));
}

TEST(SingleInstance, LaunchArgumentsYieldOnlyAppLinks)
{
    const QStringList arguments{QStringLiteral("--flag"), QStringLiteral("queltcode://auth/callback?token=t"),
                                QStringLiteral("https://quelt.example/"), QStringLiteral("/home/user/project")};
    // From the four arguments only the app-scheme link remains; the flag, the https link and the
    // plain folder path are all dropped.
    const QList<QUrl> links = SingleInstance::linksFromArguments(arguments);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first(), QUrl(QStringLiteral("queltcode://auth/callback?token=t")));
}

} // namespace

} // namespace single_instance_tests
