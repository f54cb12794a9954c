#include "peerkit/RemoteLibrariesModel.h"

#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/PeerNames.h"

#include "common/PeerTexts.h"
#include "deskkit/PlainText.h"
#include "panekit/SymbolIcon.h"

#include <QApplication>
#include <QFont>
#include <QSet>

namespace peerkit {

RemoteLibrariesModel::RemoteLibrariesModel(MediaTransferViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent)
    , viewModel_(&viewModel) {
    for (const RemoteMediaLibrary& library : viewModel.remoteLibraries())
        rows_ << rowFor(library);
    nameRows();
    refreshTimer_.setSingleShot(true);
    QObject::connect(&refreshTimer_, &QTimer::timeout, this, &RemoteLibrariesModel::refresh);
    // The inviter's name is told apart from the rows' too.
    for (auto signal : {&MediaTransferViewModel::remoteLibrariesChanged,
                        &MediaTransferViewModel::showingIncomingInvitationChanged,
                        &MediaTransferViewModel::incomingInvitationPeerNameChanged})
        QObject::connect(&viewModel, signal, this, &RemoteLibrariesModel::scheduleRefresh);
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
    return &rows_[index.row()].library;
}

QModelIndex RemoteLibrariesModel::indexOf(const RemoteMediaLibrary& library) const {
    for (qsizetype row = 0; row < rows_.size(); ++row)
        if (rows_[row].library == library) return index(int(row));
    return {};
}

QVariant RemoteLibrariesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || !viewModel_) return {};
    const Row& row = rows_[index.row()];
    const RemoteMediaLibrary& remote = row.library;
    switch (role) {
    case Qt::DisplayRole:
        return row.shownName.text() + contestedNote(remote);
    case IdentityRole:
        return row.shownName.tail() + contestedNote(remote);
    case Qt::ToolTipRole: {
        const QString name = shownPeerName(remote.label, remote.id.instance(), remote.label.size(),
                                           row.shownName.groups)
                                 .text();
        return deskkit::toolTipText(
            remote.contested ? name + u'\n' + common::peer::contestedIdentityExplained() : name);
    }
    case Qt::DecorationRole:
        return panekit::symbolIcon(imageName(remote.device));
    case Qt::FontRole: {
        // The connected remote's row stands out as a heading.
        QFont font = QApplication::font();
        if (viewModel_->remoteIsConnected(remote)) {
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.1);
        }
        return font;
    }
    case ConnectedRole:
        return viewModel_->remoteIsConnected(remote);
    case SendingRole:
        return viewModel_->isSendingMedia(remote);
    case ReceivingRole:
        return viewModel_->isReceivingMedia(remote);
    default:
        return {};
    }
}

RemoteLibrariesModel::Row RemoteLibrariesModel::rowFor(const RemoteMediaLibrary& library) const {
    return Row{library, shownPeerName(library.label, library.id.instance(), shownNameLength),
               marksOf(library)};
}

QString RemoteLibrariesModel::contestedNote(const RemoteMediaLibrary& library) {
    return library.contested ? QStringLiteral(" — ") + common::peer::contestedIdentity()
                             : QString();
}

QList<bool> RemoteLibrariesModel::nameRows() {
    QList<NamedPeer> peers;
    for (const Row& row : std::as_const(rows_))
        peers << NamedPeer{row.library.label, row.library.id.instance()};
    if (viewModel_ && viewModel_->showingIncomingInvitation())
        if (const std::optional<platform::peer::PeerID>& inviter = viewModel_->invitingPeer())
            peers << NamedPeer{inviter->displayName(), inviter->instance()};
    // A flood refreshes the rows every frame, mostly with the same peers.
    if (peers == named_) return QList<bool>(rows_.size(), false);
    named_ = peers;
    const QList<ShownPeerName> names = shownPeerNames(peers, shownNameLength, keys_);
    QList<bool> changed(rows_.size(), false);
    for (qsizetype at = 0; at < rows_.size(); ++at) {
        changed[at] = names[at].text() != rows_[at].shownName.text();
        rows_[at].shownName = names[at];
    }
    return changed;
}

RemoteLibrariesModel::Marks RemoteLibrariesModel::marksOf(const RemoteMediaLibrary& library) const {
    if (!viewModel_) return {};
    return Marks{viewModel_->remoteIsConnected(library), viewModel_->isSendingMedia(library),
                 viewModel_->isReceivingMedia(library)};
}

void RemoteLibrariesModel::scheduleRefresh() {
    if (refreshTimer_.isActive()) return;
    const qint64 since = lastRefresh_.isValid() ? lastRefresh_.elapsed() : refreshInterval;
    refreshTimer_.start(int(std::max<qint64>(0, refreshInterval - since)));
}

void RemoteLibrariesModel::refresh() {
    if (!viewModel_) return;
    lastRefresh_.start();
    const QList<RemoteMediaLibrary> next = viewModel_->remoteLibraries();
    // Rows come and go in runs of neighbours, so the view keeps its selection and redraws little.
    QSet<platform::peer::PeerID> kept;
    for (const RemoteMediaLibrary& library : next)
        kept.insert(library.id);
    for (qsizetype last = rows_.size() - 1; last >= 0; --last) {
        if (kept.contains(rows_[last].library.id)) continue;
        qsizetype first = last;
        while (first > 0 && !kept.contains(rows_[first - 1].library.id))
            --first;
        beginRemoveRows({}, int(first), int(last));
        rows_.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    QSet<platform::peer::PeerID> present;
    for (const Row& row : std::as_const(rows_))
        present.insert(row.library.id);
    for (qsizetype first = 0; first < next.size(); ++first) {
        if (present.contains(next[first].id)) continue;
        qsizetype end = first + 1;
        while (end < next.size() && !present.contains(next[end].id))
            ++end;
        const qsizetype at = std::min(first, rows_.size());
        beginInsertRows({}, int(at), int(at + end - first - 1));
        for (qsizetype i = first; i < end; ++i)
            rows_.insert(at + i - first, rowFor(next[i]));
        endInsertRows();
        named_.clear(); // the new rows are named alone
        first = end - 1;
    }
    const bool sameOrder = rows_.size() == next.size() &&
                           std::equal(next.cbegin(), next.cend(), rows_.cbegin(),
                                      [](const RemoteMediaLibrary& library, const Row& row) {
                                          return library == row.library;
                                      });
    if (!sameOrder) {
        // The same peers in another order.
        beginResetModel();
        rows_.clear();
        for (const RemoteMediaLibrary& library : next)
            rows_ << rowFor(library);
        named_.clear();
        nameRows();
        endResetModel();
        return;
    }
    // A row whose shown name, kind or contest changed is drawn again; its date shows nowhere. A name
    // changes with its label, or with a look-alike that came or went.
    QList<bool> lookChanged(rows_.size(), false);
    for (qsizetype at = 0; at < rows_.size(); ++at) {
        lookChanged[at] = rows_[at].library.device != next[at].device ||
                          rows_[at].library.contested != next[at].contested;
        rows_[at].library = next[at];
    }
    const QList<bool> nameChanged = nameRows();
    for (qsizetype at = 0; at < rows_.size(); ++at)
        if (lookChanged[at] || nameChanged[at]) emit dataChanged(index(int(at)), index(int(at)));
}

void RemoteLibrariesModel::refreshMarks() {
    for (qsizetype at = 0; at < rows_.size(); ++at) {
        const Marks marks = marksOf(rows_[at].library);
        if (marks == rows_[at].marks) continue;
        rows_[at].marks = marks;
        emit dataChanged(index(int(at)), index(int(at)));
    }
}

} // namespace peerkit
