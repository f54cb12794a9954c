/*
 * Pins how sanitisedAuthors turns differently written author lists into names separated by
 * semicolons.
 */
#include "GTestQtPrinters.h"

#include "scrubkit/AuthorList.h"

#include <gtest/gtest.h>

TEST(AuthorList, Cleans) {
    // A comma splits "Ann Lee, Bob Chan" into two people but leaves "Smith, John" as one name.
    // Affiliation marks go before names are recased, so "SMITH J1,2*" ends as "Smith J", and empty
    // entries between commas are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"SMITH J1,2*, JONES K2 & LEE A3", "Smith J; Jones K; Lee A"},
        {"Smith, John", "Smith, John"},
        {"Ann Lee, Bob Chan", "Ann Lee; Bob Chan"},
        {"Smith J; Jones K.", "Smith J; Jones K"},
        // A word with a letter outside A to Z keeps its capitals.
        {"O'BRIEN P, M\u00dcLLER K", "O'Brien P; M\u00dcLLER K"},
        {"Ann Lee https://orcid.org/0000-0002-1825-0097, Bob Chan", "Ann Lee; Bob Chan"},
        {"Ann Lee https://orcid.org/0000-0002-1694-233X, Bob Chan", "Ann Lee; Bob Chan"},
        {"Ann Lee,, , Bob Chan,", "Ann Lee; Bob Chan"},
        {"JOAN AN", "Joan An"},
        {"", ""},
    };
    for (const auto& [authors, expected] : cases)
        EXPECT_EQ(scrubkit::sanitisedAuthors(QString::fromUtf8(authors)),
                  QString::fromUtf8(expected))
            << authors;
}
