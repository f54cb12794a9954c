/*
 * Runs the hand-over between launches over a real local socket: the first start becomes
 * Role::First, and later ones pass it their links and end as Forwarded, or as Unanswered when it
 * stays silent. Both sides live in one process, so the first instance can answer only while the
 * test thread's event loop runs, which launch and writeRaw see to while they wait. Spies on
 * linksReceived and reopenRequested show what was delivered; links are held back until setReady.
 * On the wire, a frame is a four-byte big-endian length and a JSON array of strings, and an
 * accepted frame is answered with the byte 0x06.
 */
#include "app/shell/SingleInstance.h"

#include "platform/log/Logger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using app::SingleInstance;
using Role = SingleInstance::Role;

namespace {

// Each test gets its own runtime folder, so its instances meet only each other.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The environment belongs to the whole process, so instances created on launch's thread
        // see the same folder and name.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("LUMETRA_INSTANCE_NAME", "instance-test");
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qunsetenv("LUMETRA_INSTANCE_NAME");
    }

    // A later launch runs in its own thread: it blocks until the first instance, served by this
    // thread's event loop, answers.
    static Role launch(const QStringList& arguments) {
        // The instance is created inside the thread because Qt objects belong to the thread that
        // makes them. The arguments are copied so the thread does not depend on the caller's list.
        auto later = std::async(std::launch::async, [arguments] {
            SingleInstance instance;
            return instance.start(arguments);
        });
        // Polling with qWaitFor keeps the event loop turning. Calling get() straight away would
        // block the very thread that has to answer the launch.
        const bool done = QTest::qWaitFor(
            [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            30000);
        // An EXPECT, since the fatal ASSERT macros work only in functions returning void. After a
        // timeout, get() below still blocks until the thread ends.
        EXPECT_TRUE(done);
        return later.get();
    }

    // Writes the bytes to the first instance's socket, piece by piece with the event loop running
    // between them, and gives back what the first instance answered before it hung up.
    static QByteArray writeRaw(const SingleInstance& first, const QList<QByteArray>& pieces) {
        QLocalSocket socket;
        QByteArray answer;
        QObject::connect(&socket, &QLocalSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.connectToServer(first.socketPath());
        EXPECT_TRUE(socket.waitForConnected(5000));
        for (const QByteArray& piece : pieces) {
            socket.write(piece);
            // Pushing the bytes out and then running the loop lets the first instance read each
            // piece before the next one exists; otherwise the pieces could merge into one read.
            socket.flush();
            QTest::qWait(20);
        }
        // The hang-up marks the end of the exchange for accepted and dropped frames alike, so the
        // answer is complete, or known to be absent, only after it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return socket.state() == QLocalSocket::UnconnectedState; }, 15000));
        return answer;
    }

    // Prefixes the payload with its length: "[]" becomes the bytes 00 00 00 02 followed by the two
    // brackets.
    static QByteArray frame(const QByteArray& payload) {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(quint32(payload.size()), header.data());
        return header + payload;
    }

    static QByteArray links(int count, const QString& link = QStringLiteral("lumetra:a")) {
        QJsonArray array;
        for (int i = 0; i < count; ++i)
            array.append(link);
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }

    // Keeps one inner list per signal, so tests can see how links were grouped and not just which
    // ones came.
    static QList<QList<QUrl>> received(const QSignalSpy& spy) {
        QList<QList<QUrl>> result;
        for (const QList<QVariant>& arguments : spy)
            result << arguments.at(0).value<QList<QUrl>>();
        return result;
    }

    QTemporaryDir runtime;
    QByteArray savedRuntime;
};

} // namespace

TEST_F(SingleInstanceTest, LinksWaitForTheReceiverThenArriveInOrder) {
    SingleInstance first;
    // Both spies exist before start, so a signal sent too early, before setReady, would be caught.
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    QSignalSpy reopenSpy(&first, &SingleInstance::reopenRequested);
    ASSERT_EQ(first.start({"lumetra://?doi=10.1/a"}), Role::First);

    // Forwarded comes back although the receiver is not ready: taking the links and delivering
    // them are separate steps.
    EXPECT_EQ(launch({"lumetra://?doi=10.1/b", "lumetra:x-coredata/Paper/p1"}), Role::Forwarded);
    EXPECT_EQ(launch({"lumetra://?doi=10.1/c"}), Role::Forwarded);
    EXPECT_TRUE(linksSpy.isEmpty());

    first.setReady();
    const QList<QList<QUrl>> expected{
        {QUrl("lumetra://?doi=10.1/a")},
        {QUrl("lumetra://?doi=10.1/b"), QUrl("lumetra:x-coredata/Paper/p1")},
        {QUrl("lumetra://?doi=10.1/c")},
    };
    // Checked without waiting, so setReady has to emit the held links before it returns, one
    // signal per launch and the instance's own arguments first.
    EXPECT_EQ(received(linksSpy), expected);

    EXPECT_EQ(launch({"lumetra://?doi=10.1/d"}), Role::Forwarded);
    // Forwarded says only that the links were taken; the wait allows for the signal coming
    // afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 4; }, 5000));
    EXPECT_EQ(received(linksSpy).last(), QList<QUrl>{QUrl("lumetra://?doi=10.1/d")});
    EXPECT_TRUE(reopenSpy.isEmpty());
}

TEST_F(SingleInstanceTest, ALaunchWithoutLinksAsksToReopen) {
    SingleInstance first;
    ASSERT_EQ(first.start({}), Role::First);
    first.setReady();
    // Spies made after setReady count only what the later launch causes.
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    QSignalSpy reopenSpy(&first, &SingleInstance::reopenRequested);

    EXPECT_EQ(launch({}), Role::Forwarded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopenSpy.size() == 1; }, 5000));
    EXPECT_TRUE(linksSpy.isEmpty());
}

TEST_F(SingleInstanceTest, OtherSchemesAreRefusedOnBothSides) {
    platform::LogCapture log;
    SingleInstance first;
    // Foreign arguments are dropped one by one and do not stop the start; "lumetra:a" is kept.
    ASSERT_EQ(first.start({"https://example.org/", "lumetra:a", "--version"}), Role::First);
    EXPECT_TRUE(log.contains("Ignoring an argument that is not a link of ours: \"--version\""));
    first.setReady();
    // Created after setReady, so the instance's own "lumetra:a" is not among the two deliveries
    // expected below.
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);

    EXPECT_EQ(launch({"file:///etc/passwd", "lumetra:b"}), Role::Forwarded);
    // Writing to the socket directly bypasses the filtering in start, so the receiver must filter
    // for itself. A foreign link is removed from the frame while the frame is still answered with
    // 0x06. The raw string needs the x delimiter because its text contains a parenthesis followed
    // by a quote.
    EXPECT_EQ(writeRaw(first, {frame(R"x(["javascript:alert(1)","lumetra:c"])x")}), "\x06");
    ASSERT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 2; }, 5000));
    const QList<QList<QUrl>> expected{{QUrl("lumetra:b")}, {QUrl("lumetra:c")}};
    EXPECT_EQ(received(linksSpy), expected);
    EXPECT_TRUE(
        log.contains("Ignoring an argument that is not a link of ours: \"javascript:alert(1)\""));
}

TEST_F(SingleInstanceTest, FramesFromTheSocketAreCheckedBeforeAnythingIsDelivered) {
    // The 12 bytes are the wrapping around the padding: 10 for the bracket, quote and "lumetra:",
    // and 2 for the closing quote and bracket. The payload thus lands exactly on the limit.
    const QByteArray limitPadding(SingleInstance::maximumFrameLength - 12, 'a');
    const QByteArray largestFrame = "[\"lumetra:" + limitPadding + "\"]";
    ASSERT_EQ(largestFrame.size(), SingleInstance::maximumFrameLength);
    QByteArray oversized(4, Qt::Uninitialized);
    // Only the announced length is one over the limit; the bytes sent after it are few, so the
    // refusal has to come from the header alone.
    qToBigEndian(quint32(SingleInstance::maximumFrameLength + 1), oversized.data());

    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        int deliveredLinks; // -1: dropped without an answer
        // Compared only for dropped frames; accepted cases leave it empty.
        QString logged;
    };
    // The first case cuts inside the header: 3 bytes, then the last header byte with 4 of payload,
    // then the rest. The pairs 1000 and 1001 links, and the largest and oversized frames, pin both
    // limits from each side.
    const Case cases[] = {
        {"split across writes",
         {frame(links(2)).left(3), frame(links(2)).mid(3, 5), frame(links(2)).mid(8)},
         2,
         {}},
        {"most links", {frame(links(1000))}, 1000, {}},
        {"largest frame", {frame(largestFrame)}, 1, {}},
        {"too many links",
         {frame(links(1001))},
         -1,
         "Single instance: dropped a frame of 1001 links"},
        {"oversized",
         {oversized + "[\"lumetra:a\"]"},
         -1,
         "Single instance: dropped a frame of 1048577 bytes"},
        {"bad JSON",
         {frame(R"(["lumetra:a")")},
         -1,
         "Single instance: dropped a frame that is not a list of links"},
        {"not a list",
         {frame(R"({"a":"lumetra:a"})")},
         -1,
         "Single instance: dropped a frame that is not a list of links"},
        {"not texts",
         {frame(R"(["lumetra:a",1])")},
         -1,
         "Single instance: dropped a frame that is not a list of links"},
    };

    SingleInstance first;
    ASSERT_EQ(first.start({}), Role::First);
    first.setReady();
    // All cases share one first instance, so state left behind by a bad frame would spoil the next
    // case. Log and spies are new each time.
    for (const Case& c : cases) {
        platform::LogCapture log;
        QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
        QSignalSpy reopenSpy(&first, &SingleInstance::reopenRequested);
        const QByteArray answer = writeRaw(first, c.pieces);
        if (c.deliveredLinks < 0) {
            EXPECT_TRUE(answer.isEmpty()) << c.name;
            EXPECT_TRUE(linksSpy.isEmpty()) << c.name;
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        } else {
            EXPECT_EQ(answer, "\x06") << c.name;
            // No wait is needed as long as the signal is emitted before the first instance hangs
            // up, which is when writeRaw returns.
            ASSERT_EQ(linksSpy.size(), 1) << c.name;
            EXPECT_EQ(received(linksSpy).first().size(), c.deliveredLinks) << c.name;
        }
        EXPECT_TRUE(reopenSpy.isEmpty()) << c.name;
    }
    // The first instance still serves after every refusal.
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    EXPECT_EQ(launch({"lumetra:after"}), Role::Forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 1; }, 5000));
}

TEST_F(SingleInstanceTest, ADeadInstanceLeavesNothingInTheWay) {
    // Never started; it only tells where the socket will be, so the leftovers can be put there
    // first.
    SingleInstance probe;
    const QString path = probe.socketPath();

    // A socket file nobody listens on, as a killed instance leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // The path must fit the fixed array with a byte to spare; the zeroed struct then supplies the
    // terminator.
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Binding creates the socket file, and closing the descriptor does not remove it. Without a
    // listen call, connections to it are refused.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(path));

    // Its lock file, naming a process that has ended.
    const pid_t dead = ::fork();
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test process. The parent then reaps it, so the id no longer names even a zombie.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    QFile lock(path + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The host name is this machine's own, because a process id means something only on the host
    // that gave it out.
    lock.write(QByteArray::number(dead) + "\nlumetra\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();

    SingleInstance first;
    ASSERT_EQ(first.start({}), Role::First);
    first.setReady();
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    EXPECT_EQ(launch({"lumetra:a"}), Role::Forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 1; }, 5000));
}

// More links than one frame may hold go as several frames, all taken, in order; the frame limits
// no longer turn a launch away.
TEST_F(SingleInstanceTest, ManyLinksGoAsSeveralFramesInOrder) {
    SingleInstance first;
    ASSERT_EQ(first.start({}), Role::First);
    first.setReady();
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    QStringList many;
    // With at most 1000 links in a frame, 2500 need at least three, matching the three signals
    // awaited below.
    for (int i = 0; i < 2500; ++i)
        many << QStringLiteral("lumetra://?doi=10.1/%1").arg(i);
    EXPECT_EQ(launch(many), Role::Forwarded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 3; }, 10000));
    QList<QUrl> all;
    for (const QList<QUrl>& links : received(linksSpy)) {
        EXPECT_LE(links.size(), SingleInstance::maximumLinkCount);
        all << links;
    }
    ASSERT_EQ(all.size(), many.size());
    EXPECT_EQ(all.first().toString(), many.first());
    EXPECT_EQ(all.last().toString(), many.last());
}

// Connections that never finish their frame: only so many are kept, each holding one frame at
// most; the others are hung up on at once. A launch meanwhile waits for room and gets through.
TEST_F(SingleInstanceTest, UnfinishedConnectionsAreCappedAndALaunchWaitsForRoom) {
    SingleInstance first;
    ASSERT_EQ(first.start({}), Role::First);
    first.setReady();
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    QByteArray header(4, Qt::Uninitialized);
    // Announces a frame of the full permitted size, of which each connection sends only 64 KiB, so
    // none ever completes.
    qToBigEndian(quint32(SingleInstance::maximumFrameLength), header.data());
    std::vector<std::unique_ptr<QLocalSocket>> hogs;
    for (int i = 0; i < 20; ++i) {
        auto& hog = hogs.emplace_back(std::make_unique<QLocalSocket>());
        hog->connectToServer(first.socketPath());
        ASSERT_TRUE(hog->waitForConnected(5000));
        hog->write(header + QByteArray(64 * 1024, 'a'));
    }
    const auto connected = [&] {
        return std::count_if(hogs.begin(), hogs.end(), [](const auto& hog) {
            return hog->state() == QLocalSocket::ConnectedState;
        });
    };
    // Being hung up on shows in a socket's state only once events are processed, so the count
    // falls to the cap while this waits.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return connected() == SingleInstance::maximumConnections; }, 10000));
    // A pause and a second count show that the number has settled at the cap and was not just
    // passing it on the way down.
    QTest::qWait(300);
    EXPECT_EQ(connected(), SingleInstance::maximumConnections);

    // Must be set before launch, which does not return until it is answered; the timer fires in
    // the event loop that launch runs, and closing the connections makes the room.
    QTimer::singleShot(1000, [&hogs] {
        for (auto& hog : hogs)
            hog->abort();
    });
    EXPECT_EQ(launch({"lumetra:through"}), Role::Forwarded);
    // Exactly one delivery: the aborted partial frames must not produce any.
    EXPECT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 1; }, 5000));
}

// The running instance does not answer (busy, or stopped): a later launch waits its patience,
// then gives up without becoming a second instance. The links still reach the running one when
// it recovers.
TEST_F(SingleInstanceTest, ALaunchThatIsNotAnsweredGivesUpAndNeverRunsBeside) {
    SingleInstance first;
    ASSERT_EQ(first.start({}), Role::First);
    first.setReady();
    QSignalSpy linksSpy(&first, &SingleInstance::linksReceived);
    // This thread serves the first instance, and it is busy launching.
    platform::LogCapture log;
    // A patience of 1.5 seconds keeps the test short and is the figure the log message has to
    // show.
    SingleInstance later(nullptr, std::chrono::milliseconds(1500));
    // Called directly and not through launch, whose waiting would run the event loop and let the
    // first instance answer.
    EXPECT_EQ(later.start({"lumetra:late"}), Role::Unanswered);
    EXPECT_TRUE(log.contains(
        "Single instance: the running instance did not take the links within 1.5 seconds"));
    // Now the loop runs again, and the first instance reads what was already written to its
    // socket, though the sender has given up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return linksSpy.size() == 1; }, 5000));
}
