#include "LibraryModel.h"

#include "platform/store/ObjectComparator.h"

#include <gtest/gtest.h>

#include <QCollator>

#include <algorithm>

using namespace platform;
using namespace storetest;

namespace {

const QString Title = QStringLiteral("title");

// A sort under the locale's case-insensitive collation takes each text's key out once: the
// order must be the collator's own comparison, ties in content order, in the C locale (where
// Qt's sort keys keep the case) as in others, and when the locale changes between sorts. A long
// list is keyed on the threads, a short one here; a sort by two keys compares them one by one.
TEST(CollatedSortTest, OrdersAsTheCollatorComparesInEachLocale) {
    QStringList words{
        "b",          "A",      "a",     "B",      "\u00C9", "e",  "Z",
        "\u00E4",     "\u00DF", "ss",    "",       "10",     "9",  "\u00C5ngstr\u00F6m",
        "zebra",      "Zebra",  "z",     "\u01C5", "Ab",     "aB", "\U00010400",
        "\U00010428", "abcd",   "abcD1", "abcd0",  "ab"};
    // Texts alike in their first code units, a zero among them, which a text may hold.
    words << QString::fromUtf16(u"ab\0", 3) << QString::fromUtf16(u"ab\0a", 4)
          << QString::fromUtf16(u"abc\0", 4);
    // Long texts alike in their first forty characters, then apart by a letter, an accent, case
    // alone (alike under the collation) or their length.
    const QString authors = QStringLiteral("Smith J, Jones K, Williams P, Brown A, Davis ");
    for (const char* end : {"M", "m", "L", "\u00C9", "E", "e", "", "M, Miller R", "M, Miller Q"})
        words << authors + QString::fromUtf8(end);
    LibraryFile file;
    auto context = file.open();
    QList<ManagedObject*> papers;
    for (int n = 0; n < 9000; ++n)
        papers << insertPaper(*context, words.at(n * 7 % words.size()));
    const QList<ManagedObject*> few = papers.first(words.size());
    const QLocale saved;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::Swedish, QLocale::Sweden), QLocale::c()}) {
        QLocale::setDefault(locale);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const bool ascending : {true, false})
            for (const QList<ManagedObject*>& list : {papers, few}) {
                QList<ManagedObject*> expected = list;
                std::stable_sort(expected.begin(), expected.end(), [&](auto* left, auto* right) {
                    const int order = collator.compare(*left->text(Title), *right->text(Title));
                    return ascending ? order < 0 : order > 0;
                });
                QList<ManagedObject*> sorted = list;
                ObjectComparator(
                    {SortDescriptor(Title, ascending,
                                    SortDescriptor::Comparison::LocalizedCaseInsensitive)})
                    .sort(sorted);
                EXPECT_EQ(texts(sorted, Title), texts(expected, Title))
                    << locale.name().toStdString() << (ascending ? " ascending" : " descending");
                EXPECT_EQ(sorted, expected) << locale.name().toStdString();
            }
        // With a second key, each text's collation key is compared beside it: ties under the
        // collation ("A", "a") go by the plain text.
        QList<ManagedObject*> expected = papers;
        std::stable_sort(expected.begin(), expected.end(), [&](auto* left, auto* right) {
            const int order = collator.compare(*left->text(Title), *right->text(Title));
            return order != 0 ? order < 0 : *left->text(Title) < *right->text(Title);
        });
        QList<ManagedObject*> sorted = papers;
        ObjectComparator(
            {SortDescriptor(Title, true, SortDescriptor::Comparison::LocalizedCaseInsensitive),
             SortDescriptor(Title, true)})
            .sort(sorted);
        EXPECT_EQ(texts(sorted, Title), texts(expected, Title))
            << locale.name().toStdString() << " with a second key";
    }
    QLocale::setDefault(saved);
    // A plain sort orders by code units.
    for (const bool ascending : {true, false}) {
        QList<ManagedObject*> expected = papers;
        std::stable_sort(expected.begin(), expected.end(), [&](auto* left, auto* right) {
            return ascending ? *left->text(Title) < *right->text(Title)
                             : *right->text(Title) < *left->text(Title);
        });
        QList<ManagedObject*> sorted = papers;
        ObjectComparator({SortDescriptor(Title, ascending)}).sort(sorted);
        EXPECT_EQ(sorted, expected) << (ascending ? "plain ascending" : "plain descending");
    }
}

} // namespace
