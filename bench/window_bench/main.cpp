// The library window at library scale, offscreen: start-up to the first painted table with its
// rows (in a process of its own, timed from the parent's start of it), typing in the "Any" scope
// a letter at a time until the table has repainted, and a header click until the repaint.
#include "Figures.h"
#include "LibraryGenerator.h"

#include "app/model/LibraryModel.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include "platform/store/ManagedObjectContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using benchsupport::milliseconds;
using benchsupport::median;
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

// Tells when the table's viewport has painted with rows in it.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& viewport, std::function<bool()> hasRows)
        : hasRows_(std::move(hasRows)) {
        viewport.installEventFilter(this);
    }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool result = QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Paint && !seen && hasRows_()) {
            seen = true;
            std::printf("painted\n");
            std::fflush(stdout);
        }
        return result;
    }

private:
    std::function<bool()> hasRows_;
};

// The window over the library, shown; with typing, the key and sort figures as well.
int window(const QString& path, bool measure) {
    auto context = platform::ManagedObjectContext::create(
        platform::PersistentStore::open(path, app::libraryModel()));
    QMainWindow frame;
    frame.resize(1400, 900);
    app::LibraryWindowController controller(frame, context);
    app::LibraryViewController& library = *controller.libraryViewController();
    app::PapersTableView& table = *library.libraryTableView();
    FirstPaint first(*table.viewport(), [&table] { return table.model()->rowCount() > 0; });
    frame.show();
    while (!first.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!measure) return 0;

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
    std::vector<double> sorts;
    for (int round = 0; round < 4; ++round) {
        const int column = round % 2 ? app::PapersTableModel::Added : app::PapersTableModel::Title;
        const double time = milliseconds([&] {
            table.horizontalHeader()->setSortIndicator(column, Qt::DescendingOrder);
            table.viewport()->repaint();
        });
        if (round > 0) sorts.push_back(time);
    }
    print("type_ahead_100k_ms", median(keys));
    print("sort_100k_ms", median(sorts));
    print("peak_rss_100k_mb", peakMegabytes());
    return 0;
}

// A second run of this program shows the window; the time runs from its start to its "painted".
double startup(const QString& program, const QString& path, bool measure, QByteArray* output) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program,
                {measure ? QStringLiteral("--measure") : QStringLiteral("--window"), path});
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
    QApplication application(argc, argv);
    // One log line per paper would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == u"--generate")
        return generate(arguments[3], arguments[2].toInt());
    if (arguments.size() == 3 && arguments[1] == u"--window") return window(arguments[2], false);
    if (arguments.size() == 3 && arguments[1] == u"--measure") return window(arguments[2], true);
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
        startup(program, path, false, nullptr); // the file into the page cache
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(startup(program, path, false, nullptr));
        print(name, median(runs));
        if (papers == 100000) {
            QByteArray figures;
            startup(program, path, true, &figures);
            std::printf("%s", figures.constData());
        }
    }
    return 0;
}
