// The library window at library scale, offscreen: start-up to the first painted table with its
// rows (in a process of its own, timed from the parent's start of it), typing in the "Any" scope
// a letter at a time until the table has repainted, and a sort by each column until the repaint.
// The first "Any" search is timed in a fresh process as soon as the table has painted: from the
// key until the table has painted its result, and the longest the main thread went without
// turning its event loop meanwhile. Then the two pauses a user meets with the whole library at
// hand: the start of a drag of every paper (up to the drag's own event loop) and the opening of
// Library Integrity (the window shown and painted, its report shown when the check ends). Last,
// Shift+Down over the table: each step alone until the window has shown it, and 200 steps sent
// at a key's repeat rate, as a key held down sends them, to see how far behind the window ends.
#include "Figures.h"
#include "LibraryGenerator.h"

#include "app/integrity/LibraryIntegrityReport.h"
#include "app/integrity/LibraryIntegrityWindow.h"
#include "app/model/LibraryModel.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include "platform/store/ManagedObjectContext.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using benchsupport::median;
using benchsupport::milliseconds;
using benchsupport::print;

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int generate(const QString& path, int papers) {
    auto context = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(path, app::libraryModel()));
    benchsupport::Generator generator(22);
    const QList<platform::ManagedObject*> tags = generator.insertTags(*context, 5000);
    for (int i = 0; i < papers; ++i)
        generator.insertPaper(*context, tags);
    context->save();
    return 0;
}

// Tells when the table's viewport is first asked to paint while the condition holds: with
// `announce`, says "painted" then (start-up's end); otherwise it marks the paint as seen once
// it is done.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& viewport, std::function<bool()> condition, bool announce)
        : condition_(std::move(condition))
        , announce_(announce) {
        viewport.installEventFilter(this);
    }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || seen || !condition_())
            return QObject::eventFilter(watched, event);
        if (announce_) {
            seen = true;
            std::printf("painted\n");
            std::fflush(stdout);
            return false;
        }
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        seen = true;
        return true;
    }

private:
    std::function<bool()> condition_;
    bool announce_;
};

enum class Run { window, measure, firstSearch };

// Each column the header sorts by, as a click on it does (the header's sort indicator), until
// the table has repainted: descending, ascending, descending again from another column's order.
// The median of each column's three, and the slowest column's; then one sort with every paper
// selected.
void sortByEveryColumn(app::PapersTableView& table) {
    using M = app::PapersTableModel;
    const std::pair<int, const char*> columns[] = {
        {M::Title, "title"},     {M::Authors, "authors"},
        {M::Journal, "journal"}, {M::Published, "published"},
        {M::Added, "added"},     {M::Rating, "rating"},
        {M::Read, "read"}};
    QHeaderView& header = *table.horizontalHeader();
    const auto click = [&](int column, Qt::SortOrder order) {
        return milliseconds([&] {
            header.setSortIndicator(column, order);
            table.viewport()->repaint();
        });
    };
    double slowest = 0;
    for (const auto& [column, name] : columns) {
        if (M::sortKey(column).isEmpty()) continue;
        std::vector<double> times{click(column, Qt::DescendingOrder),
                                  click(column, Qt::AscendingOrder)};
        click(column == M::Title ? M::Added : M::Title, Qt::AscendingOrder);
        times.push_back(click(column, Qt::DescendingOrder));
        const double time = median(times);
        print(QStringLiteral("sort_100k_%1_ms").arg(QLatin1String(name)).toUtf8().constData(),
              time);
        slowest = std::max(slowest, time);
    }
    print("sort_100k_slowest_column_ms", slowest);
    // Every paper selected, then sorted: the selection is made again over the new order.
    table.selectAll();
    print("sort_100k_all_selected_ms", click(M::Rating, Qt::AscendingOrder));
}

// The first "Any" search, posted as a key once the table has painted: the time until the table
// has painted its result, and the longest gap between the ticks of a 1 ms timer meanwhile.
void firstSearch(app::LibraryWindowController& controller, app::PapersTableView& table) {
    app::LibraryArrayController& papers =
        controller.libraryViewController()->libraryArrayController();
    controller.setSearchScope(5); // Any
    controller.searchField()->setFocus();
    FirstPaint result(
        *table.viewport(), [&papers] { return papers.predicates().any.has_value(); }, false);
    QElapsedTimer clock;
    double lastTick = 0;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start();
    QCoreApplication::postEvent(
        controller.searchField(),
        new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("f")));
    while (!result.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    longest = std::max(longest, shown - lastTick);
    std::printf("first_search %.3f %.3f\n", shown, longest);
    std::fflush(stdout);
}

// Counts the Shift+Down presses the table has taken and marks the selection follow-up that
// comes after the latest of them: the window has then shown that step.
class HeldKey : public QObject {
public:
    HeldKey(app::LibraryViewController& library, app::PapersTableView& table)
        : table_(table) {
        table.installEventFilter(this);
        QObject::connect(&library, &app::LibraryViewController::selectionFollowUp, this,
                         [this] { shown = taken; });
    }
    ~HeldKey() override { table_.removeEventFilter(this); }

    static QKeyEvent* press() {
        return new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    }
    // Until the follow-up of the press `count` has run, then the paint that follows.
    void waitUntilShown(int count) {
        while (shown < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    int taken = 0; // presses the table has taken
    int shown = 0; // presses whose follow-up has run

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++taken;
        return QObject::eventFilter(watched, event);
    }

private:
    app::PapersTableView& table_;
};

// From one selected row in the middle of the table, 200 Shift+Down steps one at a time: the
// median time from the key to the window having shown the step (its follow-up run and the
// table painted). Then, from another row, 200 more sent by another thread at 40 a second, as
// the window system delivers a held key's repeats whatever the main thread is doing: how long
// after the last was sent the window has shown it.
void holdShiftDown(app::LibraryViewController& library, app::PapersTableView& table) {
    constexpr int steps = 200;
    HeldKey key(library, table);
    table.setFocus();
    // The row chosen as a click or a plain arrow chooses it: the Shift steps extend from there.
    const auto startAt = [&](int row) {
        table.scrollTo(table.model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
        table.selectRow(row - 1);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&table, &down);
        QCoreApplication::processEvents();
        key.taken = key.shown = 0;
    };
    startAt(table.model()->rowCount() / 2);
    std::vector<double> times;
    for (int step = 1; step <= steps; ++step)
        times.push_back(milliseconds([&] {
            QCoreApplication::postEvent(&table, HeldKey::press());
            key.waitUntilShown(step);
        }));
    print("select_step_100k_ms", median(times));

    startAt(table.model()->rowCount() / 4);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastSentNs = 0;
    std::thread repeats([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < steps; ++step) {
            std::this_thread::sleep_until(start + step * std::chrono::milliseconds(25));
            lastSentNs = clock.nsecsElapsed();
            QCoreApplication::postEvent(&table, HeldKey::press());
        }
    });
    key.waitUntilShown(steps);
    const double lag = double(clock.nsecsElapsed() - lastSentNs) / 1e6;
    repeats.join();
    print("select_held_key_lag_ms", lag);
}

// The longest the main thread goes without turning its event loop while `busy` holds, the
// library's table being painted at every turn as a window over it would be. `clock` runs from
// `last`, the time of the turn before.
double longestPause(app::PapersTableView& table, const QElapsedTimer& clock, double last,
                    const std::function<bool()>& busy) {
    double longest = 0;
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        table.viewport()->repaint();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    frames.start(1);
    while (busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longest;
}

// What the table's startDrag does before the drag's event loop, with every paper selected, and
// the Library Integrity window opened as its command opens it (a PDFs folder with no file): the
// main thread's time for the window, the time until its report is shown, and the longest pause
// meanwhile, beside the longest pause of the same painting for as long without a check.
void measurePauses(platform::ManagedObjectContext& context, app::PapersTableView& table) {
    table.selectAll();
    print("drag_start_100k_ms", milliseconds([&] { delete table.makeDrag(); }));
    table.clearSelection();
    // What the selection's changes queued runs before the window opens.
    QElapsedTimer settle;
    settle.start();
    longestPause(table, settle, 0, [&] { return settle.elapsed() < 1000; });
    QTemporaryDir pdfs;
    const app::LibraryIntegrityEnvironment environment{
        [&context]() -> platform::ManagedObjectContext& { return context; },
        [&pdfs] { return QUrl::fromLocalFile(pdfs.path()); }, [] { return std::optional<QUrl>(); }};
    QElapsedTimer clock;
    clock.start();
    storagekit::StoreIntegrityReportViewModel model(app::libraryIntegrityReload(environment));
    app::LibraryIntegrityWindow window(model);
    window.show();
    window.repaint();
    const double opened = double(clock.nsecsElapsed()) / 1e6;
    print("integrity_open_100k_ms", opened);
    const double pause =
        longestPause(table, clock, opened, [&model] { return model.isChecking(); });
    window.repaint();
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    print("integrity_shown_100k_ms", shown);
    print("integrity_longest_pause_100k_ms", pause);
    QElapsedTimer idle;
    idle.start();
    print("idle_longest_pause_100k_ms",
          longestPause(table, idle, 0, [&] { return idle.nsecsElapsed() / 1e6 < shown; }));
}

// The window over the library, shown; then the figures the run asks for.
int window(const QString& path, Run run) {
    auto context = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(path, app::libraryModel()));
    QMainWindow frame;
    frame.resize(1400, 900);
    app::LibraryWindowController controller(frame, context);
    app::LibraryViewController& library = *controller.libraryViewController();
    app::PapersTableView& table = *library.libraryTableView();
    FirstPaint first(
        *table.viewport(), [&table] { return table.model()->rowCount() > 0; }, true);
    frame.show();
    while (!first.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (run == Run::firstSearch) firstSearch(controller, table);
    if (run != Run::measure) return 0;

    QLineEdit& field = *controller.searchField();
    controller.setSearchScope(5); // Any
    field.setFocus();
    const QString typed = QStringLiteral("fatigue");
    std::vector<double> keys;
    for (int round = 0; round < 2; ++round) {
        for (const QChar letter : typed) {
            const double time = milliseconds([&] {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
                QApplication::sendEvent(&field, &press);
                table.viewport()->repaint();
            });
            if (round == 1) keys.push_back(time); // the first word warms up
        }
        field.clear();
        controller.search();
        table.viewport()->repaint();
    }
    print("type_ahead_100k_ms", median(keys));
    sortByEveryColumn(table);
    print("peak_rss_100k_mb", peakMegabytes());
    measurePauses(*context, table);
    holdShiftDown(library, table);
    return 0;
}

// A second run of this program shows the window; the time runs from its start to its "painted".
double startup(const QString& program, const QString& path, const QString& mode,
               QByteArray* output) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, {mode, path});
    double painted = -1;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable()) {
        if (!child.canReadLine()) {
            child.waitForReadyRead(100);
            continue;
        }
        const QByteArray line = child.readLine();
        if (line.startsWith("painted") && painted < 0)
            painted = timer.nsecsElapsed() / 1e6;
        else if (output)
            output->append(line);
    }
    return painted;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchsupport::useDesktopLocale();
    QApplication application(argc, argv);
    // One log line per paper would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == u"--generate")
        return generate(arguments[3], arguments[2].toInt());
    if (arguments.size() == 3 && arguments[1] == u"--window")
        return window(arguments[2], Run::window);
    if (arguments.size() == 3 && arguments[1] == u"--measure")
        return window(arguments[2], Run::measure);
    if (arguments.size() == 3 && arguments[1] == u"--first-search")
        return window(arguments[2], Run::firstSearch);
    // The windows started from here keep their settings apart: the real home's (a sort a user
    // left there) would change what is measured, and a run must not change them.
    QTemporaryDir home;
    for (const char* key : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(key, home.path().toUtf8());
    // One start-up of the window over a library made beforehand (for a profile of it).
    if (arguments.size() == 3 && arguments[1] == u"--library") {
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(startup(application.applicationFilePath(), arguments[2],
                                   QStringLiteral("--window"), nullptr));
        print("startup_ms", median(runs));
        return 0;
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: window_bench\n");
        return 2;
    }

    QTemporaryDir folder;
    const QString program = application.applicationFilePath();
    for (const auto& [papers, name] :
         {std::pair{10000, "startup_10k_ms"}, std::pair{100000, "startup_100k_ms"}}) {
        const QString path = folder.filePath(QStringLiteral("Library-%1.sqlite").arg(papers));
        if (QProcess::execute(program,
                              {QStringLiteral("--generate"), QString::number(papers), path}) != 0)
            return 1;
        const QString window = QStringLiteral("--window");
        startup(program, path, window, nullptr); // the file into the page cache
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(startup(program, path, window, nullptr));
        print(name, median(runs));
        if (papers == 100000) {
            std::vector<double> shown;
            std::vector<double> gaps;
            for (int i = 0; i < 3; ++i) {
                QByteArray line;
                startup(program, path, QStringLiteral("--first-search"), &line);
                const QList<QByteArray> parts = line.simplified().split(' ');
                if (parts.size() != 3) return 1;
                shown.push_back(parts[1].toDouble());
                gaps.push_back(parts[2].toDouble());
            }
            print("first_search_any_ms", median(shown));
            print("first_search_max_gap_ms", median(gaps));
            QByteArray figures;
            startup(program, path, QStringLiteral("--measure"), &figures);
            std::printf("%s", figures.constData());
        }
    }
    return 0;
}
