/*
 * Makes five count texts under two default locales and compares them whole, so 100000 must read
 * "100,000" in US English and "100.000" in German. The words are expected in English both times.
 */
#include "common/FindTexts.h"
#include "common/PeerTexts.h"
#include "common/TagSidebarTexts.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Counts shown to the user are grouped as the user's locale groups digits.
TEST(CountTexts, CountsAreGroupedAsTheLocaleGroupsThem) {
    // A default-constructed QLocale is a copy of the current default, kept here so that later
    // tests in the same program get it back.
    const QLocale saved;
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        QStringList expected;
    } cases[] = {
        {QLocale::English, QLocale::UnitedStates,
         {"100,000 papers found", "1 paper found", "Missing 150,012 media items",
          "1,200 of 150,012 remaining", "1,000+"}},
        {QLocale::German, QLocale::Germany,
         {"100.000 papers found", "1 paper found", "Missing 150.012 media items",
          "1.200 of 150.012 remaining", "1.000+"}},
    };
    for (const auto& [language, territory, expected] : cases) {
        QLocale::setDefault(QLocale(language, territory));
        EXPECT_EQ((QStringList{common::texts::papersFound(100'000), common::texts::papersFound(1),
                               common::peer::missingMediaStatus(150'012),
                               common::peer::remainingStatus(1'200, 150'012),
                               common::texts::tagCountColumnAtLeast(1'000)}),
                  expected);
    }
    // Reached after a mismatch too, since EXPECT_EQ does not end the test.
    QLocale::setDefault(saved);
}

} // namespace
