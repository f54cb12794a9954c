#pragma once

#include "peerkit/PeerNames.h"
#include "peerkit/RemoteMediaLibrary.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace peerkit {

class MediaTransferViewModel;

// The rows of the transfer window's peer list: one per remote library, identified by its peer,
// so a row whose label or date changes stays the same row. Names come from the network and are
// plain text. Anyone can send beacons, as fast as they like, so the rows follow the view
// model's list on the next turn of the event loop and at most once per refreshInterval (what a
// flood changes in between costs nothing here), a change touches only the rows it changed, and a
// row shows at most the start of a name (its tooltip shows all of it): laying out a name costs
// its length. A row shows the name as shownPeerNames makes it among all rows and the peer whose
// invitation is shown, so no two rows, nor a row and the alert, of two identities read alike; a
// contested row says so after the identity, and that note is kept whole with it.
class RemoteLibrariesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ConnectedRole = Qt::UserRole + 1, // the connected remote: bold, green check mark
        SendingRole,                      // a file just went to it: orange up arrow
        ReceivingRole,                    // a file is coming from it: orange down arrow
        IdentityRole, // the end of the shown name that is never cut: the identity
    };

    // The most UTF-16 units of a name a row shows, cut at a character boundary, then "…" (and
    // the short identity).
    static constexpr qsizetype shownNameLength = 64;
    // About a frame, in milliseconds.
    static constexpr int refreshInterval = 16;

    explicit RemoteLibrariesModel(MediaTransferViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const RemoteMediaLibrary* library(const QModelIndex& index) const;
    // The row of the remote with that peer, or an invalid index.
    QModelIndex indexOf(const RemoteMediaLibrary& library) const;

private:
    // What a row's trailing symbols and font show.
    struct Marks {
        bool connected = false, sending = false, receiving = false;
        friend bool operator==(const Marks&, const Marks&) = default;
    };
    struct Row {
        RemoteMediaLibrary library;
        ShownPeerName shownName;
        Marks marks;
    };

    Row rowFor(const RemoteMediaLibrary& library) const;
    // Names the rows together; answers which rows' names changed.
    QList<bool> nameRows();
    // What follows the identity of a row two devices claim.
    static QString contestedNote(const RemoteMediaLibrary& library);
    Marks marksOf(const RemoteMediaLibrary& library) const;
    void scheduleRefresh();
    void refresh();
    void refreshMarks();

    QPointer<MediaTransferViewModel> viewModel_;
    QList<Row> rows_;
    QList<NamedPeer> named_;       // whose names the rows show
    QHash<QString, QString> keys_; // the look-alike keys of the names they show
    QTimer refreshTimer_;
    QElapsedTimer lastRefresh_;
};

} // namespace peerkit
