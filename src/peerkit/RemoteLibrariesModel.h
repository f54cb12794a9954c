#pragma once

#include "peerkit/RemoteMediaLibrary.h"

#include <QAbstractListModel>
#include <QPointer>

namespace peerkit {

class MediaTransferViewModel;

// The rows of the transfer window's peer list: one per remote library, identified by its peer,
// so a row whose label or date changes stays the same row. Names come from the network and are
// plain text.
class RemoteLibrariesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ConnectedRole = Qt::UserRole + 1, // the connected remote: bold, green check mark
        SendingRole,                      // a file just went to it: orange up arrow
        ReceivingRole,                    // a file is coming from it: orange down arrow
    };

    explicit RemoteLibrariesModel(MediaTransferViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const RemoteMediaLibrary* library(const QModelIndex& index) const;
    // The row of the remote with that peer, or an invalid index.
    QModelIndex indexOf(const RemoteMediaLibrary& library) const;

private:
    void refresh();
    void refreshMarks();

    QPointer<MediaTransferViewModel> viewModel_;
    QList<RemoteMediaLibrary> rows_;
};

} // namespace peerkit
