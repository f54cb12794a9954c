// Peer transfer benchmark: two transfer view models in one process on loopback fetch `--files`
// files of
// `--file-mb` MB, one request at a time, through the whole request protocol. The reference is
// the same bytes sent over a plain QTcpSocket pair into files in the same run; `transfer_ratio`
// is transfer_ms over raw_loopback_ms. Then both sides idle for `--idle-seconds` with discovery,
// one session and the background loops running. Prints `name: value` lines.
#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/MissingMediaManager.h"

#include "basekit/StringHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <sys/resource.h>

#include <cstdio>

namespace {

struct Options {
    int files = 50;
    int fileMB = 2;
    int idleSeconds = 60;
};

Options parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--files") options.files = arguments[i + 1].toInt();
        if (arguments[i] == u"--file-mb") options.fileMB = arguments[i + 1].toInt();
        if (arguments[i] == u"--idle-seconds") options.idleSeconds = arguments[i + 1].toInt();
    }
    return options;
}

double peakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches of every thread: how often the process went to sleep and woke.
qint64 wakeups() {
    qint64 total = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLongLong();
    }
    return total;
}

// Records the longest wait between two turns of the main loop while it runs.
class GapMeter : public QObject {
public:
    GapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) maximum_ = std::max(maximum_, now - last_);
            last_ = now;
        });
    }
    void start() {
        last_ = -1;
        maximum_ = 0;
        clock_.start();
        timer_.start(1);
    }
    void stop() { timer_.stop(); }
    double maximumMs() const { return double(maximum_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 maximum_ = 0;
};

// The requesting side: a fixed list, each received file moved into the target folder.
class Requester : public peerkit::MissingMediaManager {
public:
    explicit Requester(QString target)
        : target_(std::move(target)) {}
    void receiveResource(const QString& name, const QString& path, std::function<void()> onSuccess,
                         std::function<void()> onFailure) override {
        if (QFile::rename(path, target_ + u'/' + name + QStringLiteral(".pdf"))) {
            ++stored;
            if (onSuccess) onSuccess();
        } else {
            QFile::remove(path);
            if (onFailure) onFailure();
        }
    }

    int stored = 0;

private:
    QString target_;
};

// Runs the main loop, sleeping between events, until the condition holds or the time is up.
bool runUntil(const std::function<bool()>& done, int milliseconds) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(milliseconds);
    while (!done()) {
        if (!deadline.isActive()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The same files over one plain socket pair, 64 KiB at a time with the same back-pressure, each
// written into a file on the other side.
double rawLoopbackMs(const QStringList& files, const QString& target) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    runUntil(
        [&] {
            return server.hasPendingConnections() &&
                   client.state() == QAbstractSocket::ConnectedState;
        },
        5000);
    QTcpSocket* receiver = server.nextPendingConnection();
    QElapsedTimer timer;
    timer.start();
    int index = 0;
    for (const QString& path : files) {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const qint64 size = in.size();
        QFile out(target + QStringLiteral("/raw-%1").arg(index++));
        out.open(QIODevice::WriteOnly);
        qint64 received = 0;
        QObject::connect(receiver, &QTcpSocket::readyRead,
                         [&] { received += out.write(receiver->readAll()); });
        QObject::connect(&client, &QTcpSocket::bytesWritten, [&] {
            while (!in.atEnd() && client.bytesToWrite() < 512 * 1024)
                client.write(in.read(64 * 1024));
        });
        while (!in.atEnd() && client.bytesToWrite() < 512 * 1024)
            client.write(in.read(64 * 1024));
        runUntil([&] { return received >= size; }, 600000);
        receiver->disconnect();
        client.disconnect();
        out.close();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const Options options = parse(application.arguments());
    if (qEnvironmentVariableIsEmpty("LUMETRA_PEER_BROADCAST"))
        qputenv("LUMETRA_PEER_BROADCAST", "127.255.255.255");
    if (qEnvironmentVariableIsEmpty("LUMETRA_PEER_PORT")) {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        qputenv("LUMETRA_PEER_PORT", QByteArray::number(probe.localPort()));
    }
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\norg.lumetra.Lumetra/*=false"));

    QTemporaryDir work;
    const QString served = work.filePath(QStringLiteral("served"));
    const QString fetched = work.filePath(QStringLiteral("fetched"));
    QDir().mkpath(fetched);
    QList<peerkit::MissingMedia> missing;
    QStringList paths;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < options.files; ++i) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString folder = served + u'/' + basekit::folderPathFromUUID(uuid, false);
        QDir().mkpath(folder);
        QFile file(folder + u'/' + uuid + QStringLiteral(".pdf"));
        file.open(QIODevice::WriteOnly);
        for (int mb = 0; mb < options.fileMB; ++mb) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                                  block.size() / 4);
            file.write(block);
        }
        missing << peerkit::MissingMedia{uuid, QStringLiteral("pdf")};
        paths << file.fileName();
    }

    const QString service =
        QStringLiteral("lumetra-bench-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    auto servedMedia = std::make_unique<peerkit::MissingMediaManager>();
    servedMedia->setBaseDirectoryURL(served);
    auto fetchedMedia = std::make_unique<Requester>(fetched);
    Requester& requester = *fetchedMedia;
    requester.setMissingMediaArray(missing);
    requester.setInitialNumberOfMissingFiles(missing.size());
    // Both sides are the window's view model, as the application runs it; the server accepts.
    peerkit::MediaTransferViewModel serving(QStringLiteral("Bench"), service,
                                            std::move(servedMedia));
    peerkit::MediaTransferViewModel fetching(QStringLiteral("Bench"), service,
                                             std::move(fetchedMedia));
    QObject::connect(&serving, &peerkit::MediaTransferViewModel::showingIncomingInvitationChanged,
                     [&] {
                         if (!serving.showingIncomingInvitation()) return;
                         serving.setShowingIncomingInvitation(false);
                         serving.acceptInvitation();
                     });
    serving.startMultipeer();
    fetching.startMultipeer();
    if (!runUntil([&] { return !fetching.remoteLibraries().isEmpty(); }, 10000)) {
        std::fprintf(stderr, "peers did not find each other\n");
        return 1;
    }
    fetching.connect(fetching.remoteLibraries().first());
    const auto connected = [](const peerkit::MediaTransferViewModel& side) {
        return side.connectionStatus() == peerkit::ConnectionStatus::Connected;
    };
    if (!runUntil([&] { return connected(fetching) && connected(serving); }, 10000)) {
        std::fprintf(stderr, "peers did not connect\n");
        return 1;
    }

    GapMeter gaps;
    gaps.start();
    QElapsedTimer timer;
    timer.start();
    fetching.startTransfer();
    runUntil([&] { return !fetching.isTransferring(); }, 3600 * 1000);
    const double transferMs = double(timer.nsecsElapsed()) / 1e6;
    gaps.stop();
    const double rawMs = rawLoopbackMs(paths, fetched);
    const double totalMB = double(options.files) * options.fileMB * 1.048576;

    std::printf("files: %d\n", options.files);
    std::printf("file_mb: %d\n", options.fileMB);
    std::printf("stored: %d\n", requester.stored);
    std::printf("transfer_ms: %.1f\n", transferMs);
    std::printf("raw_loopback_ms: %.1f\n", rawMs);
    std::printf("transfer_ratio: %.2f (transfer_ms over raw_loopback_ms, same run)\n",
                transferMs / rawMs);
    std::printf("transfer_mb_per_s: %.1f\n", totalMB / (transferMs / 1000.0));
    std::printf("main_loop_max_gap_ms: %.2f\n", gaps.maximumMs());
    std::printf("peak_rss_mb: %.1f\n", peakRssMB());
    std::fflush(stdout);

    // Idle: both sides still advertise and browse, the session stays up and the loops run.
    for (const QString& name : QDir(fetched).entryList(QDir::Files))
        QFile::remove(fetched + u'/' + name);
    const double cpuBefore = cpuSeconds();
    const qint64 wakeupsBefore = wakeups();
    QElapsedTimer idle;
    idle.start();
    runUntil([] { return false; }, options.idleSeconds * 1000);
    const double seconds = double(idle.nsecsElapsed()) / 1e9;
    std::printf("idle_seconds: %.0f\n", seconds);
    std::printf("idle_cpu_percent: %.3f (of one core)\n",
                100.0 * (cpuSeconds() - cpuBefore) / seconds);
    std::printf("idle_wakeups_per_s: %.2f\n", double(wakeups() - wakeupsBefore) / seconds);
    std::printf("still_connected: %s\n", connected(fetching) && connected(serving) ? "yes" : "no");
    return 0;
}
