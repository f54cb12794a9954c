#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace app {

// One running application per user. The first launch listens on a local socket in the user's
// runtime folder; a later launch hands its "lumetra:" links to it and its caller exits.
//
// A lock file beside the socket decides which launch is the first, so two launches started at
// the same moment cannot both listen: the first takes the lock and keeps it while it runs; the
// others find it taken and connect instead.
//
// A forwarded launch writes one frame: a 4-byte big-endian length, then a UTF-8 JSON array of
// the link texts; the first instance answers with one byte once it has taken the links. An empty
// array asks the first instance to show its window again. The socket is open to its user only;
// even so, what arrives is checked: other schemes are dropped, and a frame over
// maximumFrameLength, with more than maximumLinkCount links or not an array of texts is dropped
// whole and its connection closed.
//
// The socket's name is "lumetra", or the value of LUMETRA_INSTANCE_NAME (so tests can run their
// own instances beside a real one).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        First,     // this process listens; its own links wait for setReady()
        Forwarded, // the first instance took the links: this process should exit 0
        Failed,    // neither listening nor forwarding worked (logged)
    };

    static constexpr qint64 maximumFrameLength = 1024 * 1024;
    static constexpr int maximumLinkCount = 1000;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The program's arguments without the program's own name. Arguments that are not links of
    // the application's scheme are logged and left out.
    Role start(const QStringList& arguments);

    // The receiver of linksReceived exists: the links queued so far are delivered now, in the
    // order they came, and later ones as they come.
    void setReady();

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
    bool listen();
    std::optional<Role> forward(const QStringList& texts);
    void accept(QLocalSocket* socket);
    void readFrame(QLocalSocket* socket);
    void receive(const QByteArray& payload, QLocalSocket* socket);
    void deliver(const QList<QUrl>& links);

    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool ready_ = false;
    QList<QList<QUrl>> pending_;
};

} // namespace app
