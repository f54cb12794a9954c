#include "platform/text/LookAlike.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using platform::lookAlikeKey;

// Texts a reader would take for one another share a key; texts that read differently do not.
TEST(LookAlike, TextsThatReadAlikeShareAKey) {
    const struct {
        QString a, b;
        bool alike;
    } cases[] = {
        {u"Lumetra Linux"_s, u"Lumetra Linux"_s, true},
        {u"Lumetra Linux"_s, u"LUMETRA linux"_s, true},
        {u"Lumetra Linux"_s, u"Lumetr\u0430 Linux"_s, true}, // Cyrillic a
        {u"Lab 10"_s, u"Lab lO"_s, true},
        {u"Lumetra Linux 39297046"_s, u"Lumetra Linux (39297046)"_s, true},
        {u"Eve's Mac"_s, u"Eves  Mac."_s, true},
        {u"Lumetra Linux 39297046"_s, u"Lumetra Linux 39297047"_s, false},
        {u"Eve"_s, u"Bob"_s, false},
        {u"\u66F8\u5EAB"_s, u"\u66F8"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookAlikeKey(c.a) == lookAlikeKey(c.b), c.alike)
            << c.a.toStdString() << " / " << c.b.toStdString();
}

} // namespace
