#include "peerkit/RemoteLibrariesModel.h"

#include "peerkit/MediaTransferViewModel.h"

#include "deskkit/PlainText.h"
#include "panekit/SymbolIcon.h"

#include <QApplication>
#include <QFont>
#include <QSet>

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
        return remote->label;
    case Qt::ToolTipRole:
        return deskkit::toolTipText(remote->label);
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
    // Rows come and go one by one, so the view keeps its selection and redraws little.
    QSet<platform::peer::PeerID> kept;
    for (const RemoteMediaLibrary& library : next)
        kept.insert(library.id);
    for (qsizetype row = rows_.size() - 1; row >= 0; --row) {
        if (kept.contains(rows_[row].id)) continue;
        beginRemoveRows({}, int(row), int(row));
        rows_.removeAt(row);
        endRemoveRows();
    }
    QSet<platform::peer::PeerID> present;
    for (const RemoteMediaLibrary& library : std::as_const(rows_))
        present.insert(library.id);
    for (qsizetype row = 0; row < next.size(); ++row) {
        if (present.contains(next[row].id)) continue;
        const int at = int(std::min(row, rows_.size()));
        beginInsertRows({}, at, at);
        rows_.insert(at, next[row]);
        endInsertRows();
    }
    if (rows_ != next) {
        // The same peers in another order.
        beginResetModel();
        rows_ = next;
        endResetModel();
        return;
    }
    // Labels, kinds and dates may have moved.
    rows_ = next;
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

void RemoteLibrariesModel::refreshMarks() {
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

} // namespace peerkit
