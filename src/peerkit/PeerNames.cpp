#include "peerkit/PeerNames.h"

#include "basekit/StringHelpers.h"
#include "platform/log/LogText.h"

namespace peerkit {

namespace {

QString withoutHiddenCharacters(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            c = QChar::ReplacementCharacter;
        }
        if (!platform::isHiddenCharacter(c)) shown += QString::fromUcs4(&c, 1);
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

QString shortIdentity(const QUuid& identity) {
    return identity.toString(QUuid::WithoutBraces).section(u'-', 0, 0).toUpper();
}

QString shownPeerName(const QString& name, const QUuid& identity, qsizetype most) {
    const QString shown = withoutHiddenCharacters(name).trimmed();
    const QString group = shortIdentity(identity);
    if (shown.endsWith(u' ' + group)) return cut(shown, most);
    return cut(shown, most) + QStringLiteral(" (") + group + u')';
}

} // namespace peerkit
