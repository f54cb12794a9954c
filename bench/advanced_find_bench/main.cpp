// Advanced Find at library scale: a three-rule search run from the rule rows to sorted results,
// against the same conditions as one hand-built predicate with the same sort, in the same run.
#include "Figures.h"
#include "LibraryGenerator.h"

#include "app/find/AdvancedFindResultsModel.h"
#include "app/find/AdvancedFindRuleRowView.h"
#include "app/find/AdvancedFindViewController.h"
#include "app/model/LibraryModel.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using platform::ManagedObject;
using platform::Predicate;

namespace {

using benchsupport::milliseconds;
using benchsupport::median;
using benchsupport::print;

// Selects the entry holding `data` as a user would. setCurrentIndex does not emit activated, which
// Qt keeps for the user's own choice, so it is emitted by hand. For a value not in the list
// findData gives -1, which clears the selection.
void choose(QComboBox* box, int data) {
    const int at = box->findData(data);
    box->setCurrentIndex(at);
    emit box->activated(at);
}

} // namespace

int main(int argc, char** argv) {
    // Qt loads its platform plugin while the application object is constructed, so this has to
    // come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int paperCount = benchsupport::paperCountArgument(application.arguments());
    if (paperCount <= 0) {
        std::fprintf(stderr, "usage: advanced_find_bench [--papers N]\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));

    // Declared before the context, the defaults and the window, so it is destroyed after them and
    // the directory goes last.
    QTemporaryDir folder;
    auto context = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        folder.filePath(QStringLiteral("Lumetra.sqlite")), app::libraryModel()));
    benchsupport::Generator generator(30);
    const QList<ManagedObject*> tags = generator.insertLibrary(*context, paperCount, 500);
    context->processPendingChanges();
    std::printf("papers: %d\n", paperCount);

    const QString word = generator.word(4);
    const QString label = *tags[7]->text(QStringLiteral("label"));
    platform::UserDefaults defaults(folder.filePath(QStringLiteral("Lumetra.conf")));
    app::AdvancedFindEnvironment environment;
    // Both callbacks capture by reference, so the context and the defaults must outlive the
    // window; the order of declaration ensures it.
    environment.viewContext = [&]() -> platform::ManagedObjectContext& { return *context; };
    environment.defaults = [&]() -> platform::UserDefaults& { return defaults; };
    app::AdvancedFindViewController window(environment);

    // All of: Abstract contains the word; Tag contains tag L; Rating is at least 3.
    app::AdvancedFindRuleRowView* abstract = window.ruleRowViews().first();
    choose(abstract->fieldPopUp(), int(app::AdvancedFindField::abstract));
    qobject_cast<QLineEdit*>(abstract->valueControl())->setText(word);
    abstract->addButton()->click();
    // The rows are asked for again after each click, as the click adds one; index 1 counts on the
    // new row coming second. No field is chosen here, so the row must already have a combo box as
    // its value control.
    app::AdvancedFindRuleRowView* tag = window.ruleRowViews()[1];
    qobject_cast<QComboBox*>(tag->valueControl())->setEditText(label);
    tag->addButton()->click();
    app::AdvancedFindRuleRowView* rating = window.ruleRowViews()[2];
    choose(rating->fieldPopUp(), int(app::AdvancedFindField::rating));
    // This is a position in the list, while the direct predicate compares with the value 3; the
    // searches match when that position means a rating of 3.
    qobject_cast<QComboBox*>(rating->valueControl())->setCurrentIndex(3);

    constexpr Predicate::Options folded =
        Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;
    const Predicate direct = Predicate::all(
        {Predicate::compare(QStringLiteral("supplementaryData.abstract"),
                            Predicate::Operator::Contains, word, folded),
         Predicate::any(QStringLiteral("tags"),
                        Predicate::equal(QStringLiteral("label"), label, folded)),
         Predicate::compare(QStringLiteral("supplementaryData.rating"),
                            Predicate::Operator::GreaterOrEqual, QVariant::fromValue(qint16(3)))});
    const platform::FetchRequest request(
        QStringLiteral("Paper"), direct,
        {platform::SortDescriptor(QStringLiteral("dateAdded"), false)});

    std::vector<double> found;
    std::vector<double> floor;
    qsizetype directCount = 0;
    // Both searches are timed in turn within each run, so a slow spell of the machine touches
    // both. Dropping run 0 leaves seven timings in each list.
    for (int run = 0; run < 8; ++run) {
        const double viaRows = milliseconds([&] { window.performSearch(); });
        const double bare = milliseconds([&] { directCount = context->fetch(request).size(); });
        if (run == 0) continue; // warm-up
        found.push_back(viaRows);
        floor.push_back(bare);
    }
    std::printf("word: %s, tag: %s, found: %lld (direct %lld)\n", qPrintable(word),
                qPrintable(label), qlonglong(window.resultsModel()->rowCount()),
                qlonglong(directCount));
    const double advanced = median(found);
    const double bare = median(floor);
    // The figure names are fixed text: with --papers 5000 they still say 100k, and the `papers`
    // line gives the real count.
    print("advanced_find_100k_ms", advanced);
    print("direct_predicate_100k_ms", bare);
    std::printf("advanced_find_ratio: %.2f (against the hand-built predicate, same run)\n",
                advanced / bare);
    // The exit code also checks the result, by the number of papers found and not by which papers
    // they are.
    return window.resultsModel()->rowCount() == directCount ? 0 : 1;
}
