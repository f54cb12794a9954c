#pragma once

#include "peerkit/RemoteMediaLibrary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace peerkit {

// A peer's name as the window shows it, in its rows and its invitation alert: the name, then
// its identity. The name is the peer's to choose, so it is not trusted: hidden characters
// (platform::isHiddenCharacter) are left out and each run of white space is one space, so no
// name can reverse, split, pad or mimic another; at most `most` UTF-16 units of it are shown, cut
// at a character boundary and followed by "…". The identity follows in parentheses, its first
// `groups` groups ("(5F289AF4)"), or after a space when the name ends with its first group, as
// this application names itself ("Lumetra Linux 5F289AF4"). The identity part is never cut: a
// row cuts the name before it. The text isolates the name (first strong isolate), so that a name
// in a right-to-left script is never drawn after the identity, nor moves the text around it.
struct ShownPeerName {
    QString name;
    QString identity;
    int groups = 1;

    QString text() const { return name.isEmpty() ? identity : isolated() + identity; }
    // The end of the text that a cut never takes: the isolate's end and the identity.
    QString tail() const { return name.isEmpty() ? identity : QChar(0x2069) + identity; }

private:
    QString isolated() const { return QChar(0x2068) + name + QChar(0x2069); }
};

ShownPeerName shownPeerName(const QString& name, const QUuid& identity, qsizetype most = 64,
                            int groups = 1);

// A peer among those one window shows at once: its rows and the inviter its alert names.
struct NamedPeer {
    QString name;
    QUuid identity;

    friend bool operator==(const NamedPeer&, const NamedPeer&) = default;
};

// The peers' shown names, each with as much of its identity as it takes to read unlike every
// peer of another identity (platform::lookAlikeKey): the first group wherever that is enough,
// else more groups until they differ. One set of peers always gives the same names, in whatever
// order.
QList<ShownPeerName> shownPeerNames(const QList<NamedPeer>& peers, qsizetype most = 64);
// The same for a list named again and again: `known` holds the keys of the names shown the last
// time, so only new names are read; it is left holding those of these names.
QList<ShownPeerName> shownPeerNames(const QList<NamedPeer>& peers, qsizetype most,
                                    QHash<QString, QString>& known);

// The inviter's name as its alert shows it, told apart from the rows as they are from it.
QString shownInviterName(const platform::peer::PeerID& inviter,
                         const QList<RemoteMediaLibrary>& rows, qsizetype most = 64);

// The first groups of the identity in upper case: "5F289AF4", "5F289AF4-1C2D".
QString shortIdentity(const QUuid& identity, int groups = 1);

} // namespace peerkit
