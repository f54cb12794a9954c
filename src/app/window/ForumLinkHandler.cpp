/*
 * Turns a notification about a forum thread into a link in a paper's notes. The address is reduced
 * to a path for searching the notes, while the address itself is what gets written. The first two
 * attempts, an existing note and a single selected paper, finish on the calling thread; the last
 * needs the network and goes on in a background task. Both writing routes end in the same static
 * addForumLink, and the task uses static functions and captured values only, so it does not depend
 * on the handler.
 */
#include "app/window/ForumLinkHandler.h"

#include "app/window/LibraryArrayController.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "common/ReferenceURLs.h"
#include "common/SharingTexts.h"
#include "deskkit/ModifierKeys.h"
#include "forumkit/XenforoParser.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QtConcurrent/QtConcurrentRun>

namespace app {

namespace {

const platform::Logger& log() {
    return basekit::log::ui();
}

} // namespace

ForumLinkHandler::ForumLinkHandler(LibraryArrayController& controller, QObject* parent)
    : QObject(parent)
    , controller_(controller) {}

ForumLinkHandler::~ForumLinkHandler() = default;

void ForumLinkHandler::observeForumLinks() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::addS4meLink(),
        [this](const platform::Notification& notification) { addForumLink(notification); });
}

// Only the path is kept, so a note is found whatever scheme, host, query or fragment its link has.
// An address whose path is /threads/topic.12/ gives just that part.
QString ForumLinkHandler::forumThreadPath(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return text;
    return url.path();
}

void ForumLinkHandler::addForumLink(const platform::Notification& notification) {
    const QVariant value = notification.userInfo.value(common::notification::key::url());
    // A missing address gives an invalid variant, which is turned away here along with values of
    // other types.
    if (value.typeId() != QMetaType::QString) return;
    const QString raw = value.toString();
    const bool optionHeld = deskkit::optionKeyIsDown();
    // The key is read here, on the main thread, for the background path as well.
    const bool commandHeld = deskkit::commandKeyIsDown();
    log().log("addS4meLink notification received. Raw URL: " +
              platform::quotedForLog(raw, platform::logQuoteLength) +
              ", optionKeyDown: " + optionHeld);
    // Cutting page and fragment lets links to different places in one thread lead to the same
    // search path. With the key held nothing is cut, so a page in the path also takes part in the
    // search.
    const QString threadURL = optionHeld ? raw : common::upToPage(common::upToAnchor(raw));
    const QString path = forumThreadPath(threadURL);
    log().log(
        "addS4meLink stripped URL: " + platform::quotedForLog(threadURL, platform::logQuoteLength) +
        ", search path: " + platform::quotedForLog(path, platform::logQuoteLength));

    // An empty path or "/" would be found in almost every note: it names no thread.
    platform::ManagedObjectContext* context = controller_.managedObjectContext();
    if (context && !path.isEmpty() && path != QLatin1String("/")) {
        auto* found = dynamic_cast<Supplementary*>(storagekit::object(
            *context, Supplementary::entityName(),
            platform::Predicate::compare(QStringLiteral("notes"),
                                         platform::Predicate::Operator::Contains, path)));
        // Notes that belong to no paper count as no match, and the next steps are tried.
        if (Paper* paper = found ? found->paper() : nullptr) {
            log().log("Found existing paper with S4ME URL: " +
                      platform::quotedForLog(paper->description(), platform::logQuoteLength));
            // A QVariant holds the exact pointer type, so the paper is stored as its base class,
            // the type a receiver has to ask for.
            platform::NotificationCenter::defaultCenter().post(
                common::notification::selectPaper(),
                {{common::notification::key::paper(),
                  QVariant::fromValue(static_cast<platform::ManagedObject*>(paper))}});
            return;
        }
    }
    log().log("addS4meLink: NO existing paper matched path " +
              platform::quotedForLog(path, platform::logQuoteLength) + ".");

    QList<Paper*> selected;
    for (platform::ManagedObject* object : controller_.selectedObjects())
        if (auto* paper = dynamic_cast<Paper*>(object)) selected << paper;
    log().log(platform::LogMessage("selectedPapers count: ") + selected.size());
    // Only a single selected paper is a clear target. With none or with several, say two, the
    // thread itself must tell which paper is meant.
    if (selected.size() == 1) {
        addForumLink(threadURL, *selected.first(), commandHeld);
        return;
    }

    const std::shared_ptr<platform::ManagedObjectContext> background =
        controller_.backgroundContext();
    // A new lookup replaces the stored future but does not stop an earlier one, which runs to its
    // end. The shared pointer in the capture keeps the context alive for that long.
    lookup_ = QtConcurrent::run([threadURL, background, commandHeld] {
        log().log("Find article with url: " +
                  platform::quotedForLog(threadURL, platform::logQuoteLength));
        const std::optional<QUrl> article = findArticleURL(threadURL);
        if (!article) {
            log().log("Unable to find article url");
            return;
        }
        if (!background) return;
        // Capturing by reference works because the call blocks until the closure has run, so the
        // locals of this task are still there.
        background->performAndWait([&] {
            try {
                addForumLink(threadURL, *article, *background, commandHeld);
            } catch (...) {
                // Nothing the user asked for waits on it; the log already says what went wrong.
            }
        });
    });
}

void ForumLinkHandler::addForumLink(const QString& threadURL, Paper& paper, bool commandHeld) {
    Supplementary* data = paper.supplementaryData();
    const QString notes = data ? data->notes().value_or(QString()) : QString();
    // Either the label or the forum's host is enough, so an address pasted by hand counts as well
    // as a link line written here.
    if (notes.contains(common::texts::forumLinkLabel()) ||
        notes.contains(common::urls::forumHost())) {
        log().log("S4ME link already exists in notes");
        if (!commandHeld) return;
        log().log("Command key down, continue to add S4ME link");
    }
    const QString link = common::texts::forumLinkFormat().arg(threadURL);
    log().log("Add " + platform::quotedForLog(link, platform::logQuoteLength) + " to " +
              platform::quotedForLog(paper.description(), platform::logQuoteLength));
    // With notes "abc" the result is the link, an empty line, then "abc"; empty notes become the
    // link alone, without trailing line breaks.
    if (data) data->setNotes(notes.isEmpty() ? link : link + QStringLiteral("\n\n") + notes);
    platform::NotificationCenter::defaultCenter().post(common::notification::notesUpdated());
}

std::optional<QUrl> ForumLinkHandler::findArticleURL(const QString& threadURL) {
    const QUrl url(threadURL, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    // A failure while fetching or parsing is reported like a thread that cites no article, so the
    // caller has one case to handle.
    try {
        const forumkit::XenforoParser parser(url, 1);
        const QList<QUrl> found = parser.articleURLs(1);
        if (found.isEmpty()) return std::nullopt;
        return found.first();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ForumLinkHandler::addForumLink(const QString& threadURL, const QUrl& articleURL,
                                    platform::ManagedObjectContext& context, bool commandHeld) {
    // Compares the whole address, not just its path as for threads, so an article stored under
    // another spelling is not found.
    auto* paper = dynamic_cast<Paper*>(storagekit::object(
        context, Paper::entityName(),
        platform::Predicate::equal(QStringLiteral("url"), articleURL.toString())));
    if (!paper) {
        log().log("Unable to find paper with url: " +
                  platform::quotedForLog(articleURL.toString(), platform::logQuoteLength));
        return;
    }
    // Read the notes afresh from the parent: the user may have edited them since.
    context.refreshObject(paper, false);
    // The paper comes first because its supplementary data is reached through it.
    if (Supplementary* data = paper->supplementaryData()) context.refreshObject(data, false);
    addForumLink(threadURL, *paper, commandHeld);
    // The save also runs when the notes were left alone. A failure is logged and goes no further,
    // so the caller is not told.
    try {
        context.save();
    } catch (const std::exception& error) {
        storagekit::log::coreData().error(
            "Unable to save background context: " +
            platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
    }
}

} // namespace app
