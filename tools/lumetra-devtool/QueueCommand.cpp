/*
 * Drives the parsing queue from the command line and shows its work as it happens. Links become
 * new papers in the opened library, an observer prints the queue's notifications, and an event
 * loop keeps the run going until as many downloads have ended as papers were queued. The papers
 * are then printed and the context is saved. The settings must be redirected before the defaults
 * are used, and the observer must be in place before the papers are queued.
 */
#include "Command.h"
#include "OpenLibrary.h"

#include "app/import/ParsingManager.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "basekit/DateFormatting.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/StoreError.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

namespace notification = common::notification;

void print(QTextStream& out, const app::Paper& paper) {
    // The supplementary record may be null, in which case the DOI and PubMed lines show a dash.
    const app::Supplementary* data = paper.supplementaryData();
    const auto published = paper.publicationDate();
    auto shown = [](const std::optional<QString>& text) {
        return text.value_or(QStringLiteral("-"));
    };
    out << "paper: " << shown(paper.title()) << '\n'
        << "  authors: " << shown(paper.authors()) << '\n'
        << "  journal: " << shown(paper.journal()) << '\n'
        << "  published: " << (published ? basekit::yearString(*published) : QStringLiteral("-"))
        << '\n'
        << "  url: " << (paper.url() ? paper.url()->toString() : QStringLiteral("-")) << '\n'
        << "  pdf: " << (paper.pdfURL() ? paper.pdfURL()->toString() : QStringLiteral("-")) << '\n'
        << "  doi: " << shown(data ? data->doi() : std::nullopt) << '\n'
        << "  pubmed: " << shown(data ? data->pubMedID() : std::nullopt) << '\n'
        << "  tags: " << paper.sortedTagLabels().join(QStringLiteral(" | ")) << '\n';
    out.flush();
}

// Queues a new paper for each link, as a dropped link would be, and prints the import
// notifications as they come and each paper once its task has ended. The settings of the run
// live in a temporary folder, so the user's own stay untouched.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList links;
    QString library;
    std::optional<double> throttle;
    bool understood = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool option = argument == u"--library" || argument == u"--throttle";
        // An option in last place has no value, and reading on would run past the end of the list.
        if (option && i + 1 == arguments.size()) {
            understood = false;
        } else if (argument == u"--library") {
            library = arguments[++i];
        } else if (argument == u"--throttle") {
            bool ok = false;
            throttle = arguments[++i].toDouble(&ok);
            // Once a number has failed to parse, a later valid one does not make the arguments
            // acceptable again.
            understood = understood && ok;
        } else {
            links << argument;
        }
    }
    if (!understood || library.isEmpty() || links.isEmpty()) {
        err << "usage: lumetra-devtool queue --library FILE [--throttle S] URL...\n";
        return 2;
    }
    // Lives until run returns, and its destructor then removes the folder with the settings in it.
    QTemporaryDir settingsFolder;
    // Must come before the call to standard() below, so that the defaults are set up with the
    // temporary folder in place of the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.registerDefaults({{common::settings::importThrottle(), 20.0},
                               {common::settings::httpRequestHeadOnly(), false},
                               {common::settings::automaticallySanitiseAbstract(), false},
                               {common::settings::automaticallySanitiseAuthors(), false},
                               {common::settings::autoDownload(), true}});
    // Takes the place of the 20.0 registered above, which holds only when no --throttle was given.
    if (throttle) defaults.set(common::settings::importThrottle(), *throttle);

    const auto context = devtool::openLibraryForWriting(library, err);
    if (!context) return 1;
    QList<app::Paper*> papers;
    for (const QString& link : links) {
        const QUrl url(link, QUrl::StrictMode);
        // A text such as example.org/a is a valid relative URL to QUrl, so the scheme is checked
        // as well. One bad link ends the run before the save, and papers already inserted for
        // earlier links are not saved.
        if (!url.isValid() || url.scheme().isEmpty()) {
            err << link << ": not a link\n";
            return 1;
        }
        auto* paper = context->insertObject<app::Paper>(app::Paper::entityName());
        paper->setTitle(link);
        paper->setUrl(url);
        papers << paper;
    }

    // The callback below captures these locals by reference, which holds because the loop runs
    // inside this function.
    QObject observer;
    int ended = 0;
    QEventLoop loop;
    for (const QString& name :
         {notification::startedAnHTMLDownload(), notification::startedParsingAPaper(),
          notification::finishedAnHTMLDownload(), notification::finishedParsingAPaper(),
          notification::tagToggled()})
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, name, [&](const platform::Notification& posted) {
                out << "notification: " << posted.name;
                if (posted.userInfo.contains(notification::key::count()))
                    out << " count=" << posted.userInfo.value(notification::key::count()).toInt();
                out << '\n';
                out.flush();
                // With three links the third finished download starts the timer. Comparing for
                // equality starts it just once, and the delay means that quit arrives while the
                // loop is running, even if the last download ended before exec was called.
                if (posted.name == notification::finishedAnHTMLDownload() &&
                    ++ended == papers.size())
                    // The duplicate check runs after the last task; give it a moment.
                    QTimer::singleShot(500, &loop, &QEventLoop::quit);
            });

    app::ParsingManager manager(
        context, &QDateTime::currentDateTimeUtc,
        [&out](const QString& message, const QString& information) {
            // Alerts are printed as text, so the run does not wait for an answer.
            out << "alert: " << message << " — " << information << '\n';
            out.flush();
        },
        std::chrono::milliseconds(2000),
        [&out](app::Paper& paper) {
            // The request is only reported; no PDF is fetched by this callback.
            out << "PDF download asked for " << paper.pdfURL()->toString() << '\n';
            out.flush();
        });
    manager.enqueue(papers, false);
    loop.exec();

    // Each paper is looked up again by its object ID, and one that the context no longer finds is
    // left out.
    for (const app::Paper* paper : papers)
        if (app::Paper* found = app::paper(*context, paper->objectID())) print(out, *found);
    try {
        // Comes after the printing, so the results are shown even when the save fails and the
        // command returns 1.
        context->save();
    } catch (const platform::StoreError& error) {
        err << library << ": " << error.message() << '\n';
        return 1;
    }
    return 0;
}

const devtool::Registration registration{
    "queue", "queue new papers for links through the parsing queue and print what it does", run};

} // namespace
