/*
 * Reads and writes the further data of a paper through named attributes of the managed object.
 * Most accessors pass straight through, but a few setters carry rules: keywords have a length
 * limit, the last-opened date bypasses undo, and linking a paper clears the deletion date. The
 * derived values at the end are computed on each call from the stored ones. The validity of the
 * DOI is judged by way of the linked paper, so it depends on that relationship as well.
 */
#include "app/model/Supplementary.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Paper.h"

#include "basekit/DateFormatting.h"
#include "basekit/StringHelpers.h"
#include "common/ReferenceText.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/Loggers.h"

namespace app {

namespace {

// Shared by the accessors and, for the DOI, by the dependency table, so that both use the same
// key.
const QString kDoi = QStringLiteral("doi");
const QString kKeywords = QStringLiteral("keywords");
const QString kTaggedForDeletionDate = QStringLiteral("taggedForDeletionDate");

// Bookkeeping, not an edit: never an undo step of its own (editing notes would take two Undos),
// nor put back by undoing the edit that came with it.
template <class Write> void asBookkeeping(platform::ManagedObjectContext& context, Write&& write) {
    // A context may have no undo manager; then there is nothing to suspend and the write runs
    // directly.
    if (platform::UndoManager* undoManager = context.undoManager())
        withoutUndoRegistration(*undoManager, write);
    else
        write();
}

} // namespace

QString Supplementary::entityName() {
    return QStringLiteral("Supplementary");
}

platform::FetchRequest Supplementary::fetchRequest() {
    return platform::FetchRequest(entityName());
}

// Keys not listed get an empty set, so a new derived property needs its own entry here to be
// reported as changed.
QSet<QString> Supplementary::keyPathsForValuesAffectingValue(const QString& key) {
    // The DOI is read through the paper, so linking or unlinking one changes the answer too.
    if (key == QLatin1String("doiIsInvalid")) return {kDoi, QStringLiteral("paper")};
    return {};
}

std::optional<QString> Supplementary::abstract() const {
    return text(QStringLiteral("abstract"));
}
void Supplementary::setAbstract(const std::optional<QString>& value) {
    setText(QStringLiteral("abstract"), value);
}
std::optional<QString> Supplementary::doi() const {
    return text(kDoi);
}
void Supplementary::setDoi(const std::optional<QString>& value) {
    setText(kDoi, value);
}
std::optional<QString> Supplementary::keywords() const {
    return text(kKeywords);
}
// The cheap size test comes first and the character count runs only when it fails. Example: 310
// code units that include 10 two-unit emoji are 300 characters and are stored; 301 plain letters
// are not. An absent value skips the test and clears the keywords.
void Supplementary::setKeywords(const std::optional<QString>& value) {
    // A text has no more characters than UTF-16 code units, so only a longer one is counted.
    if (value && value->size() > maximumKeywordsLength &&
        basekit::characterCount(*value) > maximumKeywordsLength)
        return;
    setText(kKeywords, value);
}
std::optional<QString> Supplementary::notes() const {
    return text(QStringLiteral("notes"));
}
void Supplementary::setNotes(const std::optional<QString>& value) {
    setText(QStringLiteral("notes"), value);
}
std::optional<QString> Supplementary::pmcID() const {
    return text(QStringLiteral("pmcID"));
}
void Supplementary::setPmcID(const std::optional<QString>& value) {
    setText(QStringLiteral("pmcID"), value);
}
std::optional<QString> Supplementary::pubMedID() const {
    return text(QStringLiteral("pubMedID"));
}
void Supplementary::setPubMedID(const std::optional<QString>& value) {
    setText(QStringLiteral("pubMedID"), value);
}
std::optional<QDateTime> Supplementary::lastOpened() const {
    return date(QStringLiteral("lastOpened"));
}
// The undo manager is reached through the context, so on an object without a context nothing is
// written.
void Supplementary::setLastOpened(const std::optional<QDateTime>& value) {
    if (platform::ManagedObjectContext* context = managedObjectContext())
        asBookkeeping(*context, [&] { setDate(QStringLiteral("lastOpened"), value); });
}

void Supplementary::setPapersLastOpened(const QList<platform::ManagedObject*>& papers,
                                        const QDateTime& value) {
    // Also guards first() below, which needs a non-empty list.
    if (papers.isEmpty()) return;
    // The first paper's context serves for the whole list, so the papers must share it and must
    // still belong to one.
    platform::ManagedObjectContext& context = *papers.first()->managedObjectContext();
    asBookkeeping(context, [&] {
        // The objects passed are papers, while the date belongs to their further data; the last
        // argument names the relationship that leads there.
        context.setValues(papers, QStringLiteral("lastOpened"), value,
                          QStringLiteral("supplementaryData"));
    });
}
std::optional<QDateTime> Supplementary::readDate() const {
    return date(QStringLiteral("readDate"));
}
void Supplementary::setReadDate(const std::optional<QDateTime>& value) {
    setDate(QStringLiteral("readDate"), value);
}
std::optional<QDateTime> Supplementary::taggedForDeletionDate() const {
    return date(kTaggedForDeletionDate);
}
void Supplementary::setTaggedForDeletionDate(const std::optional<QDateTime>& value) {
    setDate(kTaggedForDeletionDate, value);
}
bool Supplementary::priorityRead() const {
    return boolean(QStringLiteral("priorityRead"));
}
void Supplementary::setPriorityRead(bool value) {
    setBoolean(QStringLiteral("priorityRead"), value);
}
bool Supplementary::openAccess() const {
    return boolean(QStringLiteral("openAccess"));
}
void Supplementary::setOpenAccess(bool value) {
    setBoolean(QStringLiteral("openAccess"), value);
}
qint16 Supplementary::rating() const {
    return integer16(QStringLiteral("rating"));
}
void Supplementary::setRating(qint16 value) {
    setInteger16(QStringLiteral("rating"), value);
}

// Null when no paper is linked, or when the linked object is not a Paper.
Paper* Supplementary::paper() const {
    return dynamic_cast<Paper*>(object(QStringLiteral("paper")));
}

// Unlinking with null leaves the deletion date alone; only a real paper lifts it. The log line is
// written before the date is cleared, so that the description in it still shows the date.
void Supplementary::setPaper(Paper* paper) {
    setObject(QStringLiteral("paper"), paper);
    if (paper && taggedForDeletionDate()) {
        storagekit::log::coreData().log(
            "Setting paper relationship " +
            platform::quotedForLog(description(), platform::logQuoteLength) +
            ": taggedForDeletionDate should be nil");
        setTaggedForDeletionDate(std::nullopt);
    }
}

// Goes to the paper and back to that paper's further data instead of reading the DOI here. An
// orphan therefore answers false even if it holds a malformed DOI, and so does a paper without
// one.
bool Supplementary::doiIsInvalid() const {
    const Paper* owner = paper();
    const Supplementary* data = owner ? owner->supplementaryData() : nullptr;
    const std::optional<QString> doi = data ? data->doi() : std::nullopt;
    return doi && common::doiIsInvalid(*doi);
}

// An empty abstract counts as none, so no empty block is produced. The text is made Markdown-safe
// before it goes into the template, and a "%1" inside it stays as it is, since arg does not scan
// what it inserts.
std::optional<QString> Supplementary::abstractDetailsHTML() const {
    const std::optional<QString> text = abstract();
    if (!text || text->isEmpty()) return std::nullopt;
    return QStringLiteral(
               "<details><summary>Abstract</summary><abstract><br>%1</abstract></details>")
        .arg(common::markdownSafe(*text));
}

// Missing identifiers read "nil". With only PubMed ID 123 the three lines are "DOI: nil,",
// "PubMed: 123 / nil" and "Tagged for expiry: N/A".
QString Supplementary::description() const {
    const QString nil = QStringLiteral("nil");
    const std::optional<QDateTime> tombstone = taggedForDeletionDate();
    return QStringLiteral("DOI: ") + doi().value_or(nil) + QStringLiteral(",\nPubMed: ") +
           pubMedID().value_or(nil) + QStringLiteral(" / ") + pmcID().value_or(nil) +
           QStringLiteral("\nTagged for expiry: ") +
           (tombstone ? basekit::longDateAndTimeString(*tombstone) : QStringLiteral("N/A"));
}

} // namespace app
