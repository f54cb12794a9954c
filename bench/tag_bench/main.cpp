// The tag sidebar's recount at library scale: the counts over every paper the papers table
// shows (the "All Filters" scope without a filter), again after an "Any" search keeping about a
// tenth of them, and the list's rearrangement alone, against a count over a plain array of
// per-paper tag indices in the same run. Then, in the library window (offscreen), every paper
// dropped on a tag of the sidebar and the drop undone: each timed from the drop event (the
// undo) until the main thread is back in its event loop with nothing left to do and the
// sidebar shows the new count; then the save of such a drop, and the longest time the main thread
// goes without turning its event loop during that save.
#include "Figures.h"
#include "LibraryGenerator.h"

#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersMimeData.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsTableModel.h"
#include "app/window/TagsTableView.h"
#include "app/window/TagsViewController.h"

#include "common/SettingsKeys.h"
#include "common/TagSidebarTexts.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using platform::ManagedObject;

namespace {

using benchsupport::milliseconds;
using benchsupport::print;

// The median of ten runs after one warm-up.
double median(const std::function<void()>& work) {
    work();
    std::vector<double> values;
    for (int i = 0; i < 10; ++i)
        values.push_back(milliseconds(work));
    return benchsupport::median(values);
}

// Turns the event loop until the condition holds and nothing is left to do; false when the
// condition still fails after ten seconds of it.
bool settle(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QCoreApplication::sendPostedEvents();
        const bool busy = QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
        if (!busy && condition()) return true;
    }
    return false;
}

// The longest gap between the ticks of a 1 ms timer from `begin` until `done` holds, the time
// until the first tick and after the last included, and that time.
struct Pause {
    double longest = 0;
    double total = 0;
};
Pause longestPause(const std::function<void()>& begin, const std::function<bool()>& done) {
    QElapsedTimer clock;
    double last = 0;
    Pause pause;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        pause.longest = std::max(pause.longest, now - last);
        last = now;
    });
    clock.start();
    ticks.start(1);
    begin();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pause.total = double(clock.nsecsElapsed()) / 1e6;
    pause.longest = std::max(pause.longest, pause.total - last);
    return pause;
}

// The count the sidebar shows for the tag (its row's count cell); empty when it is not listed.
QString shownCount(app::TagsViewController& sidebar, const ManagedObject* tag) {
    const int row = int(sidebar.arrayController().arrangedObjects().indexOf(tag));
    if (row < 0) return {};
    return sidebar.model().index(row, app::TagsTableModel::Count).data().toString();
}

// Every paper of the table dropped on the sidebar's first tag, as the window gets the drop, and
// that drop undone, as Edit › Undo does it.
void dropFigures(const std::shared_ptr<platform::ManagedObjectContext>& context) {
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    QMainWindow frame;
    frame.resize(1400, 900);
    app::LibraryWindowController controller(frame, context);
    frame.show();
    app::TagsViewController& sidebar = *controller.splitViewController()->tagsViewController();
    app::LibraryArrayController& table =
        controller.libraryViewController()->libraryArrayController();
    app::TagsTableView& tags = *sidebar.tableView();
    // The window selects its first row half a second after it opens: that is the opening's
    // work, done long before a user drops anything, so it is waited for here.
    settle([&] {
        return !table.arrangedObjects().isEmpty() && tags.isVisible() &&
               !table.selectedObjects().isEmpty();
    });

    QList<app::Paper*> papers;
    for (ManagedObject* object : table.arrangedObjects())
        if (auto* paper = dynamic_cast<app::Paper*>(object)) papers << paper;
    auto* target = dynamic_cast<app::Tag*>(sidebar.arrayController().arrangedObjects().value(0));
    if (!target) return;
    const qint64 counted = sidebar.arrayController().count(*target);
    const QString before = shownCount(sidebar, target);
    const QString after = QString::number(papers.size());
    app::PapersMimeData data(context, papers, true);
    const QPoint at =
        tags.visualRect(sidebar.model().index(0, app::TagsTableModel::Label)).center();
    // As a drag does it: over the tag first, then the drop, timed until the sidebar counts
    // every paper.
    const auto dropAll = [&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tags.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tags.viewport(), &move);
        settle([] { return true; });
        return milliseconds([&] {
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tags.viewport(), &dropped);
            settle([&] { return sidebar.arrayController().count(*target) == papers.size(); });
        });
    };

    const double drop = dropAll();
    std::printf("tag_drop_count_shown: %s\n", qPrintable(shownCount(sidebar, target)));
    print("tag_drop_100k_ms", drop);
    bool undoneShown = false;
    const double undo = milliseconds([&] {
        context->undoManager()->undo();
        undoneShown = settle([&] {
            return sidebar.arrayController().count(*target) == counted &&
                   shownCount(sidebar, target) == before;
        });
    });
    print("tag_drop_undo_100k_ms", undo);
    std::printf("tag_drop_undo_count_ok %d (before %s, after the drop %s, after the undo %s)\n",
                undoneShown ? 1 : 0, qPrintable(before), qPrintable(after),
                qPrintable(shownCount(sidebar, target)));

    // The drop once more, and the save that writes it, as the window's timed save does: its
    // rows written on a thread of their own while the main thread's event loop turns.
    dropAll();
    if (sidebar.arrayController().count(*target) != papers.size()) {
        std::fprintf(stderr, "tag_bench: the second drop did not tag every paper\n");
        return;
    }
    bool saved = false;
    const Pause save = longestPause(
        [&] {
            context->saveInBackground([&](std::exception_ptr failure) {
                saved = true;
                if (failure) std::fprintf(stderr, "tag_bench: the save failed\n");
            });
        },
        [&] { return saved; });
    print("tag_drop_save_100k_ms", save.total);
    print("tag_drop_save_longest_pause_ms", save.longest);
}

} // namespace

int main(int argc, char** argv) {
    // The sidebar is a widget; it is never shown here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, home.path().toUtf8());
    benchsupport::useDesktopLocale();
    QApplication application(argc, argv);
    const int paperCount = benchsupport::paperCountArgument(application.arguments());
    if (paperCount <= 0) {
        std::fprintf(stderr, "usage: tag_bench [--papers N]\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));

    QTemporaryDir folder;
    auto context = platform::ManagedObjectContext::create(platform::PersistentStore::open(
        folder.filePath(QStringLiteral("Lumetra.sqlite")), app::libraryModel()));
    benchsupport::Generator generator(23);
    const QList<ManagedObject*> tags = generator.insertLibrary(*context, paperCount, 5000);
    context->processPendingChanges();
    std::printf("papers: %d\n", paperCount);
    std::printf("tags: %lld\n", qlonglong(tags.size()));

    platform::UserDefaults::standard().set(common::settings::tagCountScope(), 0);
    {
        app::LibraryArrayController papers(context);
        papers.setUp();
        papers.updateTags();
        papers.setSearchScope(app::SearchScope::any);
        app::TagsViewController sidebar(context, &papers);
        app::TagsArrayController& list = sidebar.arrayController();

        const double recount = median([&] { sidebar.recountTags(); });
        print("tag_recount_ms", recount);

        // A word of the library that keeps about a tenth of the papers.
        for (int tries = 0; tries < 200; ++tries) {
            const QString word = generator.word();
            papers.search(word);
            const double kept = double(papers.arrangedObjects().size()) / paperCount;
            if (kept >= 0.05 && kept <= 0.2) break;
        }
        std::printf("search_kept: %lld\n", qlonglong(papers.arrangedObjects().size()));
        print("tag_recount_search_ms", median([&] { sidebar.recountTags(); }));
        papers.search(std::nullopt);
        sidebar.recountTags();

        print("tag_rearrange_ms", median([&] { list.rearrange(); }));

        // The floor: the same counts over per-paper tag indices held in plain arrays.
        QHash<platform::ManagedObjectID, int> tagIndex;
        for (int i = 0; i < tags.size(); ++i)
            tagIndex.insert(tags[i]->objectID(), i);
        std::vector<std::vector<int>> tagsOfPaper;
        for (ManagedObject* paper : papers.arrangedObjects()) {
            std::vector<int> indexes;
            for (ManagedObject* tag : paper->objects(QStringLiteral("tags")))
                indexes.push_back(tagIndex.value(tag->objectID()));
            tagsOfPaper.push_back(std::move(indexes));
        }
        std::vector<qint64> counts;
        const double floor = median([&] {
            counts.assign(tags.size(), 0);
            for (const std::vector<int>& indexes : tagsOfPaper)
                for (int index : indexes)
                    ++counts[size_t(index)];
        });
        print("count_floor_ms", floor);
        std::printf("tag_recount_ratio: %.1f (against the plain-array count, same run)\n",
                    recount / floor);
    }
    dropFigures(context);
    return 0;
}
