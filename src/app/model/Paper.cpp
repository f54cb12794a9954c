/*
 * Implements a library reference as typed access to store attributes, plus the rules that tie it
 * to its tags, PDF records and further data. Inserting a paper also inserts its Supplementary
 * record, which carries the read date, priority flag, notes and DOI; the methods here test it for
 * null before using it. The read flag lies on the paper and the read date on that record, so a
 * caller sets the flag and then calls toggleReadStatus. Binding getters work out their answer on
 * every call, and the key path table tells observers when to ask again.
 */
#include "app/model/Paper.h"

#include "app/model/PDF.h"
#include "app/model/PendingImports.h"
#include "app/model/Supplementary.h"
#include "app/model/SupplementaryInsertTally.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"

#include "basekit/DateFormatting.h"
#include "basekit/Loggers.h"
#include "common/LibraryTexts.h"
#include "common/NotificationNames.h"
#include "common/ReferenceURLs.h"
#include "hostkit/TextAttributes.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <algorithm>

namespace app {

namespace {

const QString kSupplementaryData = QStringLiteral("supplementaryData");
const QString kTags = QStringLiteral("tags");
const QString kPdfs = QStringLiteral("pdfs");
const QString kRead = QStringLiteral("read");

} // namespace

QString Paper::entityName() {
    return QStringLiteral("Paper");
}

platform::FetchRequest Paper::fetchRequest() {
    return platform::FetchRequest(entityName());
}

// A getter that starts to read another key needs that key entered here, or views bound to it will
// not hear of the change. A key that is not listed yields an empty set. The entry for
// importIsPending is a trigger only: its getter asks the import queue and does not read
// lastOpened.
QSet<QString> Paper::keyPathsForValuesAffectingValue(const QString& key) {
    static const QHash<QString, QSet<QString>> dependencies{
        {QStringLiteral("journalOrDOI"),
         {QStringLiteral("journal"), QStringLiteral("supplementaryData.doi")}},
        {QStringLiteral("authorCount"), {QStringLiteral("authors")}},
        {QStringLiteral("tagList"), {kTags}},
        {QStringLiteral("hasTags"), {kTags}},
        {QStringLiteral("importIsPending"), {QStringLiteral("supplementaryData.lastOpened")}},
        {QStringLiteral("hasOnePDF"), {kPdfs}},
        {QStringLiteral("hasMultiplePDFs"), {kPdfs}},
        {QStringLiteral("hasNotes"), {QStringLiteral("supplementaryData.notes")}},
        {QStringLiteral("hasS4MELink"), {QStringLiteral("supplementaryData.notes")}},
    };
    return dependencies.value(key);
}

std::optional<QString> Paper::title() const {
    return text(QStringLiteral("title"));
}
void Paper::setTitle(const std::optional<QString>& value) {
    setText(QStringLiteral("title"), value);
}
std::optional<QString> Paper::authors() const {
    return text(QStringLiteral("authors"));
}
void Paper::setAuthors(const std::optional<QString>& value) {
    setText(QStringLiteral("authors"), value);
}
std::optional<QString> Paper::journal() const {
    return text(QStringLiteral("journal"));
}
void Paper::setJournal(const std::optional<QString>& value) {
    setText(QStringLiteral("journal"), value);
}
std::optional<QDateTime> Paper::publicationDate() const {
    return date(QStringLiteral("publicationDate"));
}
void Paper::setPublicationDate(const std::optional<QDateTime>& value) {
    setDate(QStringLiteral("publicationDate"), value);
}
std::optional<QDateTime> Paper::dateAdded() const {
    return date(QStringLiteral("dateAdded"));
}
void Paper::setDateAdded(const std::optional<QDateTime>& value) {
    setDate(QStringLiteral("dateAdded"), value);
}
std::optional<QUrl> Paper::url() const {
    return ManagedObject::url(QStringLiteral("url"));
}
void Paper::setUrl(const std::optional<QUrl>& value) {
    ManagedObject::setUrl(QStringLiteral("url"), value);
}
std::optional<QUrl> Paper::pdfURL() const {
    return ManagedObject::url(QStringLiteral("pdfURL"));
}
void Paper::setPdfURL(const std::optional<QUrl>& value) {
    ManagedObject::setUrl(QStringLiteral("pdfURL"), value);
}
bool Paper::read() const {
    return boolean(kRead);
}
void Paper::setRead(bool value) {
    setBoolean(kRead, value);
}

Supplementary* Paper::supplementaryData() const {
    return dynamic_cast<Supplementary*>(object(kSupplementaryData));
}

QList<Tag*> Paper::tagSet() const {
    return typedObjects<Tag>(objects(kTags));
}

void Paper::addTagsObject(Tag* tag) {
    addObject(kTags, tag);
}

void Paper::addTags(const QList<Tag*>& tags) {
    // QList<Tag*> does not convert to a list of base pointers, so a new list is built element by
    // element.
    addObjects(kTags, QList<ManagedObject*>(tags.begin(), tags.end()));
}

QList<PDF*> Paper::pdfsArray() const {
    return typedObjects<PDF>(objects(kPdfs));
}

// The further data goes into the paper's own context, since a relationship cannot span two
// contexts. The log line is written only when the tally does not count the insertion.
void Paper::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    setDateAdded(QDateTime::currentDateTimeUtc());
    if (platform::ManagedObjectContext* context = managedObjectContext()) {
        if (!SupplementaryInsertTally::count())
            storagekit::log::coreData().log("Creating supplementary object via insert");
        setObject(kSupplementaryData, context->insertObject(Supplementary::entityName()));
    }
}

// Looks the paper up by object ID, so the result is null when the other context cannot supply it,
// and callers must test for that. The app:: prefix is needed because this member hides the free
// function of the same name.
Paper* Paper::paper(platform::ManagedObjectContext& context) const {
    Paper* found = app::paper(context, objectID());
    if (found) context.refreshObject(found, false);
    return found;
}

// Does not touch the paper's own read flag. Marking as read ends the priority and stamps the date;
// marking as unread clears the date but leaves the priority as it was.
void Paper::toggleReadStatus(bool isRead) {
    Supplementary* data = supplementaryData();
    if (!data) {
        basekit::log::ui().error("Unable to get supplementaryData when toggling read status");
        return;
    }
    if (isRead) {
        if (data->priorityRead()) data->setPriorityRead(false);
        // A date already there stays, so marking a read paper as read again does not move it to
        // today.
        if (!data->readDate()) data->setReadDate(QDateTime::currentDateTimeUtc());
    } else if (data->readDate()) {
        data->setReadDate(std::nullopt);
    }
}

// Switching priority off changes nothing here: the paper does not become read again. The flag and
// the date are cleared together, as toggleReadStatus would otherwise have to follow. The
// notification goes out even when there is no further data.
void Paper::togglePriorityReadStatus(bool priority) {
    if (!priority) return;
    setRead(false);
    if (Supplementary* data = supplementaryData()) data->setReadDate(std::nullopt);
    platform::NotificationCenter::defaultCenter().post(common::notification::deferRefreshLibrary());
}

void Paper::tag(const QString& label) {
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) return;
    Tag* target = app::tag(*context, label);
    // A new tag is inserted into the paper's own context, so both ends of the link belong together
    // and the caller's one save covers them.
    if (!target) {
        target = context->insertObject<Tag>(Tag::entityName());
        target->setLabel(label);
    }
    target->addPapersObject(this);
}

// An unknown label is no error and changes nothing. The fetch asks for no order, so with several
// tags of one label it is not settled here which one loses the paper. The tag itself is kept, even
// when this was its last paper.
void Paper::unTag(const QString& label) {
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) return;
    const QList<ManagedObject*> found = storagekit::arrayOfObjects(
        *context, Tag::entityName(), platform::Predicate::equal(QStringLiteral("label"), label));
    if (Tag* first = found.isEmpty() ? nullptr : dynamic_cast<Tag*>(found.first()))
        first->removePapersObject(this);
}

// Sorts by date, oldest first, then moves the inactive records to the front, so the last element
// is the answer. With A (2020, active), B (2022, inactive) and C (2021, active), sorting gives A,
// C, B and partitioning gives B, A, C: C is returned. Without an active record the partition
// changes nothing and the newest wins.
PDF* Paper::activeOrMostRecentPDF() const {
    QList<PDF*> pdfs = pdfsArray();
    if (pdfs.isEmpty()) return nullptr;
    std::stable_sort(pdfs.begin(), pdfs.end(), [](const PDF* a, const PDF* b) {
        const std::optional<QDateTime> first = a->dateAdded();
        const std::optional<QDateTime> second = b->dateAdded();
        // Testing the second date first makes two undated records compare as equal, which the
        // strict ordering required by stable_sort depends on.
        if (!second) return false; // absent counts as the distant past
        return !first || *first < *second;
    });
    // Must be the stable variant: a plain partition could lose the date order within the active
    // records.
    std::stable_partition(pdfs.begin(), pdfs.end(), [](const PDF* pdf) { return !pdf->active(); });
    return pdfs.last();
}

// Missing parts become empty text while the punctuation and line breaks stay, so a paper without
// any values gives " ()" and two line breaks.
QString Paper::description() const {
    const std::optional<QDateTime> published = publicationDate();
    const Supplementary* data = supplementaryData();
    return title().value_or(QString()) + QStringLiteral(" (") +
           (published ? basekit::yearString(*published) : QString()) + QStringLiteral(")\n") +
           journal().value_or(QString()) + QStringLiteral("\n") +
           (data ? data->doi().value_or(QString()) : QString());
}

QList<Tag*> Paper::tagsArray(bool sorted, bool excludingActive) const {
    QList<Tag*> tags = tagSet();
    if (excludingActive) tags.removeIf([](const Tag* tag) { return tag->active(); });
    if (sorted) std::stable_sort(tags.begin(), tags.end(), tagOrder);
    return tags;
}

// Tags without a label are skipped, so the list can be shorter than the paper's tag count.
QStringList Paper::sortedTagLabels() const {
    QStringList labels;
    for (const Tag* tag : tagsArray(true, false))
        if (const std::optional<QString> label = tag->label()) labels << *label;
    return labels;
}

// The read flag decides first: a read date on an unread paper is ignored. A read paper without a
// read date counts as read on the day it was added.
std::optional<QDateTime> Paper::effectiveReadDate() const {
    if (!read()) return std::nullopt;
    const Supplementary* data = supplementaryData();
    if (data && data->readDate()) return data->readDate();
    return dateAdded();
}

// Only an absent journal gives way to the DOI; the name is not tested for being empty.
std::optional<QString> Paper::journalOrDOI() const {
    if (std::optional<QString> name = journal()) return name;
    const Supplementary* data = supplementaryData();
    return data ? data->doi() : std::nullopt;
}

// Counts separators and adds one: "Smith; Jones; Wu" has two semicolons and gives "3". Absent
// authors give empty text, not "0".
QString Paper::authorCount() const {
    const std::optional<QString> list = authors();
    if (!list) return QString();
    return QString::number(list->count(QLatin1Char(';')) + 1);
}

// Active tags are left out of the list, so a paper whose tags are all active needs a text of its
// own to tell it from an untagged one.
basekit::AttributedString Paper::tagList() const {
    if (!hasTags())
        return basekit::AttributedString(common::texts::untagged(), hostkit::untagged());
    const QList<Tag*> inactive = tagsArray(true, true);
    if (inactive.isEmpty())
        return basekit::AttributedString(common::texts::allTagsActive(), hostkit::activeTag());
    basekit::AttributedString text;
    // Follows what has been written, not the loop position: for the labels "a", none, "b" the
    // result has a single separator, and an unlabelled first tag leaves none at the start.
    bool first = true;
    for (const Tag* tag : inactive) {
        const std::optional<QString> label = tag->label();
        if (!label) continue;
        if (!first) text.append(common::texts::tagSeparator(), hostkit::greySeparator());
        text.append(*label, hostkit::inactiveTag());
        first = false;
    }
    return text;
}

bool Paper::hasTags() const {
    return objectCount(kTags) > 0;
}

// Without a current queue nothing counts as pending.
bool Paper::importIsPending() const {
    const PendingImports* queue = PendingImports::current();
    return queue && queue->isQueued(objectID());
}

std::optional<QString> Paper::pageFetchFailure() const {
    const PendingImports* queue = PendingImports::current();
    return queue ? queue->fetchFailure(objectID()) : std::nullopt;
}

// Counts the records, whether or not their files are on disk.
bool Paper::hasOnePDF() const {
    return objectCount(kPdfs) == 1;
}

bool Paper::hasMultiplePDFs() const {
    return objectCount(kPdfs) > 1;
}

bool Paper::hasNotes() const {
    const Supplementary* data = supplementaryData();
    const std::optional<QString> notes = data ? data->notes() : std::nullopt;
    return notes && !notes->isEmpty();
}

bool Paper::hasS4MELink() const {
    const Supplementary* data = supplementaryData();
    const std::optional<QString> notes = data ? data->notes() : std::nullopt;
    // The host may stand anywhere in the notes; they are searched as plain text, not parsed for
    // links.
    return notes && notes->contains(common::urls::forumHost());
}

Paper* paper(platform::ManagedObjectContext& context, const platform::ManagedObjectID& id) {
    // The cast also turns an object of another class into null, so an ID of the wrong kind looks
    // the same as a missing paper.
    return dynamic_cast<Paper*>(context.existingObject(id));
}

} // namespace app
