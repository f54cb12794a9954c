// The papers table's filter at library scale: typing in the "Any" scope, re-sorting by date
// added and switching one tag on and off, each against a bare reference run in the same process.
#include "Figures.h"
#include "LibraryGenerator.h"

#include "app/model/LibraryModel.h"
#include "app/model/Tag.h"
#include "app/window/LibraryArrayController.h"

#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using platform::ManagedObject;

namespace {

using benchsupport::median;
using benchsupport::milliseconds;
using benchsupport::print;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int paperCount = benchsupport::paperCountArgument(application.arguments());
    if (paperCount <= 0) {
        std::fprintf(stderr, "usage: filter_bench [--papers N]\n");
        return 2;
    }
    // One log line per inserted paper would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));

    // The library as a user meets it: saved, then opened from its file (whose texts are held
    // as they are read, not as they were written).
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Lumetra.sqlite"));
    benchsupport::Generator generator(21);
    {
        auto writer = platform::ManagedObjectContext::create(
            platform::PersistentStore::open(path, app::libraryModel()));
        generator.insertLibrary(*writer, paperCount, 5000);
        writer->save();
    }
    auto context = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(path, app::libraryModel()));
    const QList<ManagedObject*> tags =
        context->fetch(platform::FetchRequest(QStringLiteral("Tag")));
    std::printf("papers: %d\n", paperCount);

    app::LibraryArrayController controller(context);
    controller.setUp();
    controller.setSortDescriptors({platform::SortDescriptor(QStringLiteral("dateAdded"), false)});
    controller.updateTags();
    controller.setSearchScope(app::SearchScope::any);
    const QList<ManagedObject*> all = controller.content();

    // Six words of the library, typed a letter at a time; a warm-up word first.
    QStringList words;
    while (words.size() < 7) {
        const QString word = generator.word();
        if (word.size() >= 6) words << word.left(6);
    }
    std::vector<double> slowest;
    std::vector<double> floorSlowest;
    for (qsizetype w = 0; w < words.size(); ++w) {
        double worst = 0;
        double floorWorst = 0;
        for (int letters = 1; letters <= 6; ++letters) {
            const QString typed = words[w].left(letters);
            worst = std::max(worst, milliseconds([&] { controller.search(typed); }));
            const platform::Predicate bare =
                *controller.predicates().predicate(QDateTime::currentDateTime());
            floorWorst = std::max(floorWorst, milliseconds([&] { context->filtered(all, bare); }));
        }
        controller.search(std::nullopt);
        if (w == 0) continue; // warm-up
        slowest.push_back(worst);
        floorSlowest.push_back(floorWorst);
    }
    const double filterAny = median(slowest);
    const double filterFloor = median(floorSlowest);
    print("filter_any_ms", filterAny);
    print("filter_floor_ms", filterFloor);
    std::printf("filter_ratio: %.2f (against the bare evaluation, same run)\n",
                filterAny / filterFloor);

    std::vector<double> rearranges;
    for (int i = 0; i < 4; ++i)
        rearranges.push_back(milliseconds([&] { controller.rearrangeObjects(); }));
    rearranges.erase(rearranges.begin()); // warm-up
    const double rearrange = median(rearranges);
    std::vector<std::pair<qint64, int>> pairs;
    pairs.reserve(all.size());
    for (int i = 0; i < all.size(); ++i)
        pairs.emplace_back(all[i]->date(QStringLiteral("dateAdded"))->toMSecsSinceEpoch(), i);
    std::vector<double> sorts;
    for (int i = 0; i < 4; ++i) {
        auto shuffled = pairs;
        std::reverse(shuffled.begin(), shuffled.end());
        sorts.push_back(milliseconds([&] {
            std::stable_sort(shuffled.begin(), shuffled.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
        }));
    }
    sorts.erase(sorts.begin());
    const double sortFloor = median(sorts);
    print("rearrange_ms", rearrange);
    print("sort_floor_ms", sortFloor);
    std::printf("rearrange_ratio: %.2f (against std::stable_sort of the keys, same run)\n",
                rearrange / sortFloor);

    // Twenty tags that papers carry, each switched on and off through "Tag_Toggled".
    std::vector<double> toggles;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (int i = 0, used = 0; i < tags.size() && used < 21; ++i) {
        auto* tag = dynamic_cast<app::Tag*>(tags[i]);
        if (!tag || tag->objectCount(QStringLiteral("papers")) == 0) continue;
        tag->setActive(true);
        const double on = milliseconds([&] { center.post(common::notification::tagToggled()); });
        tag->setActive(false);
        const double off = milliseconds([&] { center.post(common::notification::tagToggled()); });
        if (used++ > 0) toggles.push_back(std::max(on, off)); // the first is a warm-up
    }
    print("tag_toggle_ms", median(toggles));
    return 0;
}
