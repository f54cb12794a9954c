#include "peerkit/RemoteLibrariesModel.h"

#include "peerkit/MediaTransferViewModel.h"

#include "panekit/SymbolIcon.h"

#include <QApplication>
#include <QFont>

namespace peerkit {

RemoteLibrariesModel::RemoteLibrariesModel(MediaTransferViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent)
    , viewModel_(&viewModel)
    , rows_(viewModel.remoteLibraries()) {
    QObject::connect(&viewModel, &MediaTransferViewModel::remoteLibrariesChanged, this,
                     &RemoteLibrariesModel::refresh);
    for (auto signal : {&MediaTransferViewModel::connectionStatusChanged,
                        &MediaTransferViewModel::connectedRemoteChanged,
                        &MediaTransferViewModel::sentMediaChanged,
                        &MediaTransferViewModel::currentResourceNameChanged})
        QObject::connect(&viewModel, signal, this, &RemoteLibrariesModel::refreshMarks);
}

int RemoteLibrariesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

const RemoteMediaLibrary* RemoteLibrariesModel::library(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) return nullptr;
    return &rows_[index.row()];
}

QModelIndex RemoteLibrariesModel::indexOf(const RemoteMediaLibrary& library) const {
    const qsizetype row = rows_.indexOf(library);
    return row < 0 ? QModelIndex() : index(int(row));
}

QVariant RemoteLibrariesModel::data(const QModelIndex& index, int role) const {
    const RemoteMediaLibrary* remote = library(index);
    if (!remote || !viewModel_) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return remote->label;
    case Qt::DecorationRole:
        return panekit::symbolIcon(imageName(remote->device));
    case Qt::FontRole: {
        // The connected remote's row stands out as a heading.
        QFont font = QApplication::font();
        if (viewModel_->remoteIsConnected(*remote)) {
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.1);
        }
        return font;
    }
    case ConnectedRole:
        return viewModel_->remoteIsConnected(*remote);
    case SendingRole:
        return viewModel_->isSendingMedia(*remote);
    case ReceivingRole:
        return viewModel_->isReceivingMedia(*remote);
    default:
        return {};
    }
}

void RemoteLibrariesModel::refresh() {
    const QList<RemoteMediaLibrary> next = viewModel_->remoteLibraries();
    if (next == rows_) {
        // The same peers in the same places: labels, kinds and dates may have moved.
        rows_ = next;
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = next;
    endResetModel();
}

void RemoteLibrariesModel::refreshMarks() {
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

} // namespace peerkit
