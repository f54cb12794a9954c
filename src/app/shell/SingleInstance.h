#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

namespace app {

// One running application per user. The first launch listens on a local socket in the user's
// runtime folder; a later launch hands its "lumetra:" links to it and its caller exits. A later
// launch never runs as a second application beside a running one: it waits as long as its
// patience for the running one to answer (it may be busy, or stopped), and otherwise gives up
// for its caller to say so. Only where no instance can listen at all does a launch run alone;
// the library's own lock then keeps it from a library in use.
//
// A lock file beside the socket decides which launch is the first, so two launches started at
// the same moment cannot both listen: the first takes the lock and keeps it while it runs; the
// others find it taken and connect instead.
//
// A forwarded launch writes one frame: a 4-byte big-endian length, then a UTF-8 JSON array of
// the link texts; the first instance answers with one byte once it has taken the links. An empty
// array asks the first instance to show its window again. Many links go as several frames, each
// on a connection of its own, each within the limits below. The socket is open to its user only;
// even so, what arrives is checked: other schemes are dropped, and a frame over
// maximumFrameLength, with more than maximumLinkCount links or not an array of texts is dropped
// whole and its connection closed. At most maximumConnections are served at once, each holding
// at most one frame; a launch that finds them all taken is hung up on and tries again.
//
// The socket's name is "lumetra", or the value of LUMETRA_INSTANCE_NAME (so tests can run their
// own instances beside a real one).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        First,      // this process listens; its own links wait for setReady()
        Forwarded,  // the first instance took the links: this process should exit 0
        Unanswered, // an instance runs but did not take the links in time (logged): this process
                    // should tell the user and exit without opening anything
        Alone,      // no instance can listen here (no runtime folder, no socket; logged): this
                    // process runs on its own and takes its own links
    };

    static constexpr qint64 maximumFrameLength = 1024 * 1024;
    static constexpr int maximumLinkCount = 1000;
    static constexpr int maximumConnections = 8;
    // How long a later launch waits for the running instance to take its links.
    static constexpr std::chrono::milliseconds defaultPatience{30'000};

    explicit SingleInstance(QObject* parent = nullptr,
                            std::chrono::milliseconds patience = defaultPatience);
    ~SingleInstance() override;

    // The program's arguments without the program's own name. Arguments that are not links of
    // the application's scheme are logged and left out.
    Role start(const QStringList& arguments);

    // The receiver of linksReceived exists: the links queued so far are delivered now, in the
    // order they came, and later ones as they come.
    void setReady();
    // This process will never take links (its library cannot be opened): it stops listening, drops
    // what it queued and lets go of the lock, so a later launch runs as the first and says what
    // becomes of its links, instead of handing them here to be lost.
    void withdraw();

    // Where the socket lives; the lock file is this path with ".lock" added.
    QString socketPath() const;

    // The texts that are links of the application's scheme; the others are logged and left out.
    static QList<QUrl> acceptedLinks(const QStringList& texts);

signals:
    // One signal for each launch's links, in arrival order, the first instance's own first.
    void linksReceived(const QList<QUrl>& links);
    // A launch without links: the window should come to the front.
    void reopenRequested();

private:
    // The links cut into frames within the limits, each with its links; one empty frame for none.
    using Frames = std::vector<std::pair<QList<QUrl>, QByteArray>>;
    static Frames framesOf(const QList<QUrl>& links);
    enum class Handover { NobodyListens, Taken, Unanswered };
    // Hands the frames from `sent` on to the running instance; `sent` counts those it took.
    Handover forward(const Frames& frames, size_t& sent, const QDeadlineTimer& deadline) const;
    // One frame: nothing when nobody listens, else whether it was taken before the deadline.
    std::optional<bool> send(const QByteArray& frame, const QDeadlineTimer& deadline) const;
    bool listen();
    void accept(QLocalSocket* socket);
    void readFrame(QLocalSocket* socket);
    void receive(const QByteArray& payload, QLocalSocket* socket);
    void deliver(const QList<QUrl>& links);

    std::chrono::milliseconds patience_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    int connections_ = 0;
    bool ready_ = false;
    QList<QList<QUrl>> pending_;
};

} // namespace app
