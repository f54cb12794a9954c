/*
 * Carries out the changes that copy links, tags, PDFs and reading state from some papers to a
 * receiving one. Notes are edited as a local text that is read once, extended line by line and
 * stored once. Each operation then posts a notification so that views can refresh. Only the PDF
 * copy saves the context here; the other changes are left in it unsaved.
 */
#include "app/window/PaperOperations.h"

#include "app/model/LibraryQueries.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/stack/PDFAdding.h"
#include "app/text/PaperLinks.h"

#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"
#include "storagekit/Loggers.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace app::paperops {

namespace notification = common::notification;

namespace {

constexpr qint64 shortTitleCharacters = 36;

// Missing supplementary data and missing notes both read as empty text, so callers can append
// without asking which it was.
QString notesOf(const Paper& paper) {
    const Supplementary* supplementary = paper.supplementaryData();
    return supplementary ? supplementary->notes().value_or(QString()) : QString();
}

// Notes live in the supplementary data, so for a paper without it nothing is stored.
void storeNotes(Paper& paper, const QString& notes) {
    if (Supplementary* supplementary = paper.supplementaryData()) supplementary->setNotes(notes);
}

// A blank line separates entries: "a" and then "b" give "a", an empty line and "b", while the
// first entry of an empty text gets no leading break.
void appendLine(QString& text, const QString& line) {
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    text += line;
}

// Undo does not record the copies made on the main thread: their files cannot be taken back.
template <class Body> void quietly(platform::ManagedObjectContext& context, Body&& body) {
    platform::UndoManager* undo = context.undoManager();
    const QCoreApplication* application = QCoreApplication::instance();
    if (undo && application && QThread::currentThread() == application->thread())
        withoutUndoRegistration(*undo, body);
    else
        body();
}

} // namespace

// Only a missing title becomes "Untitled". Slashes are replaced after the cut, one character for
// one, so the length stays the same: "Input/output" becomes "Input-output".
QString shortTitle(const Paper& paper) {
    const std::optional<QString> title = paper.title();
    if (!title) return QStringLiteral("Untitled");
    QString shortened = basekit::truncatedToWords(*title, shortTitleCharacters);
    shortened.replace(QLatin1Char('/'), QLatin1Char('-'));
    return shortened;
}

void appendLinksToNotes(Paper& receiver, const QList<Paper*>& papers) {
    QString text = notesOf(receiver);
    for (const Paper* paper : papers) {
        if (!paper) continue;
        const std::optional<QString> link = internalURL(*paper, true, true);
        if (!link) continue;
        const std::optional<QString> line = common::noteLinkFromLumetraURLString(*link);
        // The test runs against the growing text, so a paper listed twice, or linked by an earlier
        // call, is entered once.
        if (!line || text.contains(*line)) continue;
        appendLine(text, *line);
        basekit::log::ui().log(
            "Linked " + platform::quotedForLog(shortTitle(*paper), platform::logQuoteLength) +
            " to " + platform::quotedForLog(shortTitle(receiver), platform::logQuoteLength));
    }
    storeNotes(receiver, text);
    platform::NotificationCenter::defaultCenter().post(notification::notesUpdated());
}

// Gathers the papers' tags without duplicates, in the order first met, and adds those the receiver
// lacks. If it holds a and b, and the papers carry b, c and c, d, the gathered list is b, c, d and
// the added one is c, d. The cached counts are invalidated and the notification is posted even
// when nothing was added.
void copyTags(Paper& receiver, const QList<Paper*>& papers) {
    QList<Tag*> tags;
    for (const Paper* paper : papers)
        if (paper)
            for (Tag* tag : paper->tagSet())
                if (!tags.contains(tag)) tags << tag;
    QList<Tag*> added;
    const QList<Tag*> held = receiver.tagSet();
    for (Tag* tag : tags)
        if (!held.contains(tag)) added << tag;
    if (!added.isEmpty()) receiver.addTags(added);
    if (platform::ManagedObjectContext* context = receiver.managedObjectContext())
        invalidateTagPaperCounts(*context);
    platform::NotificationCenter::defaultCenter().post(notification::tagUpdated());
}

void copyPDFs(Paper& receiver, const QList<Paper*>& papers) {
    basekit::log::ui().log("Copy PDFs");
    platform::ManagedObjectContext* context = receiver.managedObjectContext();
    if (context) {
        quietly(*context, [&] {
            for (const Paper* paper : papers) {
                if (!paper) continue;
                for (const PDF* pdf : paper->pdfsArray()) {
                    if (!pdf->uuid()) continue;
                    const std::optional<QUrl> source = pdf->fileURL();
                    if (!source) continue;
                    // The try block surrounds a single file, so one failure does not stop the
                    // remaining copies.
                    try {
                        addPDF(*context, &receiver, source->toLocalFile());
                    } catch (const std::exception&) {
                        // A file that cannot be copied is passed over; addPDF left no record.
                    }
                }
            }
        });
        try {
            context->save();
        } catch (const std::exception& error) {
            storagekit::log::coreData().error(
                "Unable to save after copying PDFs: " +
                platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
            // After a failed save no update is announced.
            return;
        }
    }
    platform::NotificationCenter::defaultCenter().post(notification::updatedPDFs());
}

// Tags are merged, but the read state, the date added, the rating, the notes and the read date
// replace the receiver's own. The last three are copied only when both papers have supplementary
// data.
void updateFromPreprint(Paper& receiver, const Paper& preprint) {
    // The cast only fits the list's element type; copyTags reads its source papers through const
    // pointers.
    copyTags(receiver, {const_cast<Paper*>(&preprint)});
    receiver.setRead(preprint.read());
    receiver.setDateAdded(preprint.dateAdded());
    Supplementary* mine = receiver.supplementaryData();
    const Supplementary* theirs = preprint.supplementaryData();
    if (mine && theirs) {
        mine->setRating(theirs->rating());
        mine->setNotes(theirs->notes());
        mine->setReadDate(theirs->readDate());
    }
    platform::NotificationCenter::defaultCenter().post(notification::notesUpdated());
}

// Unlike appendLinksToNotes, this does not look for a link already in the notes, so a repeated
// string is appended again. Strings that yield no note link are skipped.
void appendNoteLinks(Paper& paper, const QStringList& linkStrings) {
    QString text = notesOf(paper);
    for (const QString& link : linkStrings)
        if (const std::optional<QString> line = common::noteLinkFromLumetraURLString(link))
            appendLine(text, *line);
    storeNotes(paper, text);
    platform::NotificationCenter::defaultCenter().post(notification::notesUpdated());
}

} // namespace app::paperops
