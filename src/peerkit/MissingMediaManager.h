#pragma once

#include "platform/peer/PeerID.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace peerkit {

class MultiPeerManager;

struct MissingMedia {
    QString uuidString;
    QString pathExtension;
    friend bool operator==(const MissingMedia&, const MissingMedia&) = default;
};

// Both sides of the request protocol. As requester it holds the media this device lacks and
// turns the last of them into the next request; as server it answers a peer's request with the
// file or with the request's "UUID" emptied. The application's subclass fills the list and
// stores received files. Main thread only.
//
// A request is served only when the library holds that media (holdsMedia), its UUID is in
// canonical upper-case form, its extension is 1 to 8 ASCII letters or digits and the file is a
// regular file whose real path lies inside the base folder; anything else, or no base folder,
// gets the negative answer, which carries the two keys of the protocol and nothing else of the
// request. Answers go to the peer that asked.
//
// A request goes to every connected peer; a refusal clears it only once every peer it went to
// has refused, so another peer's file for it is still taken. Its file is taken only from a peer
// it went to, in the session it went in: a peer that leaves takes its part of the request with
// it. A refusal names no request, and a peer answers the requests it gets in turn, so each
// refusal is the answer to the oldest request that peer has not answered (a file answers the
// one it is named for): a late refusal of an earlier request never counts against the open one.
class MissingMediaManager : public QObject {
    Q_OBJECT
public:
    MissingMediaManager();
    ~MissingMediaManager() override;

    virtual qint64 initialNumberOfMissingFiles() const { return initialNumberOfMissingFiles_; }
    virtual void setInitialNumberOfMissingFiles(qint64 value) {
        initialNumberOfMissingFiles_ = value;
    }
    virtual qsizetype numberMissing() const { return missingMediaArray_.size(); }
    virtual const QList<MissingMedia>& missingMediaArray() const { return missingMediaArray_; }
    virtual void setMissingMediaArray(QList<MissingMedia> value) {
        missingMediaArray_ = std::move(value);
    }
    virtual const std::optional<QString>& baseDirectoryURL() const { return baseDirectoryURL_; }
    virtual void setBaseDirectoryURL(std::optional<QString> path) {
        baseDirectoryURL_ = std::move(path);
    }

    // Reloads the list and the initial count, then calls `done` on the main thread. The base has
    // nothing to load and calls it at once.
    virtual void getMissingMedia(std::function<void()> done);
    virtual QString displayName(const QString& uuidString) const { return uuidString; }
    // The request for the last item of the list, which it removes; nothing when the list is
    // empty, and then a reload starts on a later turn of the main loop.
    virtual std::optional<QByteArray> nextMissingMediaData();
    // A message from the peer: a negative answer calls onFailure; a request is answered through
    // `from`, to that peer only.
    virtual void receiveData(const QByteArray& data, MultiPeerManager& from,
                             const platform::peer::PeerID& peer, std::function<void()> onFailure);
    // A received file, which the implementation owns from here on. It calls onSuccess once the
    // file is stored, onFailure when it could not be; the base stores nothing and deletes it.
    virtual void receiveResource(const QString& name, const QString& path,
                                 std::function<void()> onSuccess, std::function<void()> onFailure);
    // (initial − missing) ÷ initial in single precision; 0 when nothing was missing.
    virtual float fractionTransferred() const;

    // Whether this library holds the media a peer asks for; only those are served. The base
    // knows no library and serves any file of its folder.
    virtual bool holdsMedia(const QString& uuidString, const QString& pathExtension) const;

    // The UUID of the last request made and not yet answered, if any.
    const std::optional<QString>& openRequest() const { return openRequest_; }
    // The open request went to these peers: each owes it an answer after those it owes already.
    virtual void setAskedPeers(QList<platform::peer::PeerID> peers);
    void clearOpenRequest() {
        openRequest_.reset();
        askedPeers_.clear();
    }
    // A file of this name begins to arrive from the peer: it answers the request of that name,
    // and is taken only when that is the open request and the peer was asked it.
    bool takesFile(const QString& name, const platform::peer::PeerID& from);
    // Whether a file of this name from the peer still answers the open request.
    bool awaitsFile(const QString& name, const platform::peer::PeerID& from) const {
        return openRequest_ == name && askedPeers_.contains(from);
    }
    // The peer's session ended: it owes nothing more, and the open request ends when no peer
    // it went to is left.
    void peerLeft(const platform::peer::PeerID& peer);

    // The file of a request, when it may be served: see the class comment.
    static std::optional<QString> servableFile(const std::optional<QString>& baseDirectory,
                                               const QString& uuidString, const QString& extension);
    // A UUID in the 8-4-4-4-12 form of upper-case hexadecimal digits.
    static bool isCanonicalUUID(const QString& text);

private:
    qint64 initialNumberOfMissingFiles_ = 0;
    QList<MissingMedia> missingMediaArray_;
    std::optional<QString> baseDirectoryURL_;
    std::optional<QString> openRequest_;
    QList<platform::peer::PeerID> askedPeers_; // those that may still answer the open request
    // Each request made is told apart from an earlier one of the same UUID.
    struct Request {
        quint64 number = 0;
        QString uuid;
    };
    quint64 requestsMade_ = 0; // the open request's number, while there is one
    // The requests each peer was sent and has not answered, oldest first.
    QHash<platform::peer::PeerID, QList<Request>> unanswered_;
};

} // namespace peerkit
