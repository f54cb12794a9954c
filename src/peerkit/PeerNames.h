#pragma once

#include <QString>
#include <QUuid>

namespace peerkit {

// A peer's name as the window shows it, in its rows and its invitation alert. The name is the
// peer's to choose, so it is not trusted: hidden characters (platform::isHiddenCharacter) are
// left out, so no name can reverse, split or mimic another; at most `most` UTF-16 units of it are
// shown, cut at a character boundary and followed by "…"; and unless it already ends with the
// first group of the peer's identity ("Lumetra Linux 5F289AF4" for the identity 5F289AF4-…, as
// this application names itself), that group follows in parentheses: two peers that give one
// name are told apart by it.
QString shownPeerName(const QString& name, const QUuid& identity, qsizetype most = 64);

// The first group of the identity in upper case: "5F289AF4".
QString shortIdentity(const QUuid& identity);

} // namespace peerkit
