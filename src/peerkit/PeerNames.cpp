#include "peerkit/PeerNames.h"

#include "basekit/StringHelpers.h"
#include "platform/log/LogText.h"
#include "platform/text/LookAlike.h"

#include <QHash>

#include <algorithm>

namespace peerkit {

namespace {

constexpr int identityGroups = 5;

// Without hidden characters, each run of white space one space, none at the ends: a name
// padded with blanks or fillers reads as the name.
QString cleaned(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    bool space = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            c = QChar::ReplacementCharacter;
        }
        if (platform::isHiddenCharacter(c)) continue;
        if (QChar::isSpace(c)) {
            space = !shown.isEmpty();
            continue;
        }
        if (space) shown += u' ';
        space = false;
        shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

// An edge between characters depends on what comes before it and on the next unit, so the
// characters that end within the first units end there in the whole name too: the rest of a
// long name is not read.
QString cut(const QString& text, qsizetype most) {
    if (text.size() <= most) return text;
    qsizetype end = 0;
    for (const QString& character : basekit::characters(text.left(most + 1))) {
        if (end + character.size() > most) break;
        end += character.size();
    }
    return text.left(end) + QChar(0x2026);
}

} // namespace

QString shortIdentity(const QUuid& identity, int groups) {
    const QString text = identity.toString(QUuid::WithoutBraces).toUpper();
    return text.section(u'-', 0, std::clamp(groups, 1, identityGroups) - 1);
}

ShownPeerName shownPeerName(const QString& name, const QUuid& identity, qsizetype most,
                            int groups) {
    QString shown = cleaned(name);
    const QString ownEnding = u' ' + shortIdentity(identity);
    const bool ownName = shown.endsWith(ownEnding);
    if (ownName) shown.chop(ownEnding.size());
    shown = cut(shown, most);
    const QString group = shortIdentity(identity, groups);
    if (ownName) return {shown, u' ' + group, groups};
    if (shown.isEmpty()) return {shown, u'(' + group + u')', groups};
    return {shown, QStringLiteral(" (") + group + u')', groups};
}

QList<ShownPeerName> shownPeerNames(const QList<NamedPeer>& peers, qsizetype most) {
    QHash<QString, QString> known;
    return shownPeerNames(peers, most, known);
}

QList<ShownPeerName> shownPeerNames(const QList<NamedPeer>& peers, qsizetype most,
                                    QHash<QString, QString>& known) {
    QHash<QString, QString> used;
    const auto keyOf = [&](const QString& text) {
        auto at = used.find(text);
        if (at == used.end())
            at = used.insert(text, known.contains(text) ? known.value(text)
                                                        : platform::lookAlikeKey(text));
        return *at;
    };
    QList<ShownPeerName> shown;
    QStringList keys;
    for (const NamedPeer& peer : peers) {
        shown << shownPeerName(peer.name, peer.identity, most);
        keys << keyOf(shown.last().text());
    }
    // Peers that read alike but are not one identity each show one group more, until none do or
    // all of their identity shows. Names only grow, so this ends, and how far each grows depends
    // on the set alone.
    for (bool grew = true; grew;) {
        grew = false;
        QHash<QString, QList<qsizetype>> alike;
        for (qsizetype i = 0; i < peers.size(); ++i)
            alike[keys[i]] << i;
        for (const QList<qsizetype>& group : std::as_const(alike)) {
            const QUuid& identity = peers[group.first()].identity;
            if (std::all_of(group.begin(), group.end(),
                            [&](qsizetype i) { return peers[i].identity == identity; }))
                continue;
            for (qsizetype i : group) {
                if (shown[i].groups == identityGroups) continue;
                shown[i] =
                    shownPeerName(peers[i].name, peers[i].identity, most, shown[i].groups + 1);
                keys[i] = keyOf(shown[i].text());
                grew = true;
            }
        }
    }
    known = std::move(used);
    return shown;
}

QString shownInviterName(const platform::peer::PeerID& inviter,
                         const QList<RemoteMediaLibrary>& rows, qsizetype most) {
    QList<NamedPeer> peers;
    for (const RemoteMediaLibrary& row : rows)
        peers << NamedPeer{row.label, row.id.instance()};
    peers << NamedPeer{inviter.displayName(), inviter.instance()};
    return shownPeerNames(peers, most).last().text();
}

} // namespace peerkit
