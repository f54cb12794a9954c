/*
 * Tests the operations behind the favourites menu as plain functions on a list. They hand back a
 * changed copy, and those that can refuse return an empty optional, so one constant list serves
 * the tests unchanged. Results are compared as "label=template" strings, with separate checks
 * where the id matters.
 */
#include "GTestQtPrinters.h"

#include "app/settings/FavouriteListOperations.h"

#include <gtest/gtest.h>

using app::ClipboardFavorite;
namespace favourites = app::favourites;

namespace {

const QUuid first = QUuid::createUuid();
const QUuid second = QUuid::createUuid();
const QUuid third = QUuid::createUuid();

// "label=template" for each favourite, in order.
QStringList shown(const QList<ClipboardFavorite>& list) {
    QStringList out;
    for (const ClipboardFavorite& favourite : list)
        out << favourite.label + "=" + favourite.templateText;
    return out;
}

// Two labels differ only in case, which shows that the first match wins: "CITE" overwrites the
// second entry and leaves the third alone.
const QList<ClipboardFavorite> list{
    {first, "Short", "{{TITLE}}"},
    {second, "cite", "{{DOI}}"},
    {third, "Cite", "{{URL}}"},
};

} // namespace

TEST(FavouriteList, SavingByNameOverwritesInPlaceOrAddsAndSorts) {
    const struct {
        const char* name;
        QStringList expected;
    } cases[] = {
        // The first label equal but for case is overwritten: same id and place, typed case.
        {"CITE", {"Short={{TITLE}}", "CITE=new", "Cite={{URL}}"}},
        {"  short\n", {"short=new", "cite={{DOI}}", "Cite={{URL}}"}},
        // A new name joins and the list is sorted; equal labels keep their order.
        {" Abstract ", {"Abstract=new", "cite={{DOI}}", "Cite={{URL}}", "Short={{TITLE}}"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto saved = favourites::savedByName(list, row.name, "new");
        ASSERT_TRUE(saved);
        EXPECT_EQ(shown(*saved), row.expected);
    }
    EXPECT_EQ(favourites::savedByName(list, "CITE", "new")->at(1).id, second);
    // Trimming leaves nothing of this name, so there is no label to save under and the list is
    // refused.
    EXPECT_FALSE(favourites::savedByName(list, "   ", "new"));
}

// The count is of visible characters in the untrimmed name: the family emoji is five code points
// but counts as one, and two accented letters are four code points but count as two.
TEST(FavouriteList, SaveNeedsThreeCharactersAsTheUserSeesThem) {
    const struct {
        QString name;
        bool enabled;
    } cases[] = {
        {"ab", false},
        {"abc", true},
        {"   ", true}, // enabled, though saving it changes nothing
        {QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), false}, // one family
        {QString::fromUtf8("e\u0301e\u0301"), false},                             // two accented
    };
    for (const auto& row : cases)
        EXPECT_EQ(favourites::canSave(row.name), row.enabled) << row.name.toStdString();
}

TEST(FavouriteList, RenamingRefusesAnotherFavouritesLabelAndSorts) {
    EXPECT_TRUE(favourites::renameLabelIsTaken(list, first, "CITE"));
    EXPECT_FALSE(favourites::renameLabelIsTaken(list, first, "SHORT")) << "its own label";
    EXPECT_FALSE(favourites::renameLabelIsTaken(list, first, " cite")) << "compared untrimmed";
    // Without an id no favourite is being renamed, so no label counts as taken.
    EXPECT_FALSE(favourites::renameLabelIsTaken(list, std::nullopt, "cite"));
    // Refused for its length alone: "Ci" has two characters and matches no label.
    EXPECT_FALSE(favourites::canRename(list, first, "Ci"));
    EXPECT_TRUE(favourites::canRename(list, first, "SHORT"));

    // The name is trimmed to "Abc" and the list sorted again, which moves the third favourite to
    // the front with its id unchanged.
    const auto renamed = favourites::renamed(list, third, "  Abc ");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(shown(*renamed), (QStringList{"Abc={{URL}}", "cite={{DOI}}", "Short={{TITLE}}"}));
    EXPECT_EQ(renamed->first().id, third);
    EXPECT_FALSE(favourites::renamed(list, std::nullopt, "Abc"));
    EXPECT_FALSE(favourites::renamed(list, QUuid::createUuid(), "Abc"));
    EXPECT_FALSE(favourites::renamed(list, third, " \n"));
}

TEST(FavouriteList, UpdateAndRemoveKeepTheOrder) {
    // The label comes from the favourite given, the template from the editor.
    const auto updated = favourites::updated(list, {second, "cite", "{{DOI}}"}, "{{PMC_URL}}");
    ASSERT_TRUE(updated);
    EXPECT_EQ(shown(*updated),
              (QStringList{"Short={{TITLE}}", "cite={{PMC_URL}}", "Cite={{URL}}"}));
    // An update needs an entry with the given id; it does not add one.
    EXPECT_FALSE(favourites::updated(list, {QUuid::createUuid(), "x", "y"}, "z"));
    EXPECT_FALSE(favourites::updated({}, list[0], "z"));

    EXPECT_EQ(shown(favourites::removed(list, second)),
              (QStringList{"Short={{TITLE}}", "Cite={{URL}}"}));
    EXPECT_EQ(favourites::removed(list, QUuid::createUuid()).size(), 3);
    // Removal goes by id and takes every match: both entries with the first id go, leaving only
    // "b=2".
    const QList<ClipboardFavorite> twins{{first, "a", "1"}, {second, "b", "2"}, {first, "c", "3"}};
    EXPECT_EQ(shown(favourites::removed(twins, first)), QStringList{"b=2"});
}
