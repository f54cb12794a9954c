#include "peerkit/PeerNames.h"

#include "platform/text/LookAlike.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;
using peerkit::NamedPeer;
using peerkit::shownPeerName;
using peerkit::shownPeerNames;

QUuid id(const char* text) {
    return QUuid::fromString(QLatin1String(text));
}

const QUuid real = id("39297046-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
const QUuid sameFirst = id("39297046-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
const QUuid sameFour = id("39297046-aaaa-4aaa-8aaa-aaaaaaaaaaab");
const QUuid other = id("5c67be3f-cccc-4ccc-8ccc-cccccccccccc");

// A name is shown without what would hide, pad or mimic, and its identity whole after it: a long
// name is cut before it, never the identity.
TEST(PeerNames, ANameIsCleanedAndItsIdentityIsNeverCut) {
    const QString fillers = u"\u3164\u115F\u1160\uFFA0\u2800\u034F\uFE0F"_s.repeated(20);
    const struct {
        QString name, shownName, identity;
    } cases[] = {
        {u"Eve"_s, u"Eve"_s, u" (39297046)"_s},
        {u"Eve"_s + fillers, u"Eve"_s, u" (39297046)"_s},
        {u"Eve"_s + fillers + u"x"_s, u"Evex"_s, u" (39297046)"_s},
        {u"  Eve \u3000\u2003 Mac\t "_s, u"Eve Mac"_s, u" (39297046)"_s},
        {fillers, QString(), u"(39297046)"_s},
        // As this application names itself: the identity is its own part, after the cut.
        {u"Lumetra Linux 39297046"_s, u"Lumetra Linux"_s, u" 39297046"_s},
        {u"Lumetra Linux"_s + fillers + u" 39297046"_s, u"Lumetra Linux"_s, u" 39297046"_s},
        {QString(70, u'x') + u" 39297046"_s, QString(64, u'x') + u"\u2026"_s, u" 39297046"_s},
        {QString(70, u'x'), QString(64, u'x') + u"\u2026"_s, u" (39297046)"_s},
        {u"Lumetra Linux 5C67BE3F"_s, u"Lumetra Linux 5C67BE3F"_s, u" (39297046)"_s},
    };
    for (const auto& c : cases) {
        const peerkit::ShownPeerName shown = shownPeerName(c.name, real);
        EXPECT_EQ(shown.name, c.shownName) << c.name.toStdString();
        EXPECT_EQ(shown.identity, c.identity) << c.name.toStdString();
    }
    EXPECT_EQ(shownPeerName(u"Eve"_s, real, 64, 2).text(), u"\u2068Eve\u2069 (39297046-AAAA)"_s);
    EXPECT_EQ(shownPeerName(u"Eve"_s, real, 64, 5).text(),
              u"\u2068Eve\u2069 (39297046-AAAA-4AAA-8AAA-AAAAAAAAAAAA)"_s);
    // A name of hidden characters only shows its identity alone.
    EXPECT_EQ(shownPeerName(fillers, real).text(), u"(39297046)"_s);
}

// Peers shown together that would read alike show more of their identities until they differ;
// one identity shown twice (a row and its invitation) and peers that read unlike keep the first
// group. The names depend on the set, not its order, nor on the keys known from the last set.
TEST(PeerNames, LookAlikesShowMoreOfTheirIdentitiesUntilTheyDiffer) {
    const QString own = u"Lumetra Linux 39297046"_s;
    const QString cyrillic = u"Lumetr\u0430 Linux 39297046"_s;
    const QString padded = u"Lumetra Linux"_s + u"\u3164"_s.repeated(20);
    const struct {
        QList<NamedPeer> peers;
        QStringList shown;
    } cases[] = {
        {{{own, real}, {own, sameFirst}},
         {u"Lumetra Linux 39297046-AAAA"_s, u"Lumetra Linux 39297046-BBBB"_s}},
        {{{own, real}, {cyrillic, sameFirst}},
         {u"Lumetra Linux 39297046-AAAA"_s, u"Lumetr\u0430 Linux 39297046-BBBB"_s}},
        {{{own, real}, {padded, sameFirst}},
         {u"Lumetra Linux 39297046-AAAA"_s, u"Lumetra Linux (39297046-BBBB)"_s}},
        {{{own, real}, {own, sameFour}},
         {u"Lumetra Linux 39297046-AAAA-4AAA-8AAA-AAAAAAAAAAAA"_s,
          u"Lumetra Linux 39297046-AAAA-4AAA-8AAA-AAAAAAAAAAAB"_s}},
        {{{own, real}, {u"Eve"_s, sameFirst}, {u"Eve"_s, other}},
         {u"Lumetra Linux 39297046"_s, u"Eve (39297046)"_s, u"Eve (5C67BE3F)"_s}},
        {{{own, real}, {own, real}}, {own, own}},
        {{{own, real}, {own, real}, {own, sameFirst}},
         {u"Lumetra Linux 39297046-AAAA"_s, u"Lumetra Linux 39297046-AAAA"_s,
          u"Lumetra Linux 39297046-BBBB"_s}},
        // A name copying another's longer form still ends with its own identity.
        {{{u"Eve"_s, real}, {u"Eve"_s, sameFirst}, {u"Eve (39297046-AAAA)"_s, other}},
         {u"Eve (39297046-AAAA)"_s, u"Eve (39297046-BBBB)"_s, u"Eve (39297046-AAAA) (5C67BE3F)"_s}},
    };
    QHash<QString, QString> known; // kept from case to case, as a list named every frame keeps it
    for (const auto& c : cases) {
        QStringList shown, again;
        for (const peerkit::ShownPeerName& name : shownPeerNames(c.peers))
            shown << name.name + name.identity;
        EXPECT_EQ(shown, c.shown);
        for (const peerkit::ShownPeerName& name : shownPeerNames(c.peers, 64, known))
            again << name.name + name.identity;
        EXPECT_EQ(again, c.shown);
        QList<NamedPeer> reversed = c.peers;
        std::reverse(reversed.begin(), reversed.end());
        QStringList backwards;
        for (const peerkit::ShownPeerName& name : shownPeerNames(reversed))
            backwards.prepend(name.name + name.identity);
        EXPECT_EQ(backwards, c.shown);
    }
}

} // namespace
