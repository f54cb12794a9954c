#include "app/exchange/LibraryRestore.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/LibraryBackupReader.h"
#include "app/model/Loggers.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/SupplementaryInsertTally.h"
#include "app/model/Tag.h"

#include "basekit/DataHelpers.h"
#include "common/ExchangeTexts.h"
#include "platform/log/LogBatch.h"
#include "platform/log/LogText.h"
#include "platform/store/KeyPath.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "platform/store/UndoManager.h"

#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <thread>

namespace app {

namespace {

using platform::KeyPath;
using platform::ManagedObject;
using platform::ManagedObjectContext;

// What the saved library holds of the three identities the duplicate test asks about.
struct SavedIdentities {
    QSet<QUuid> pdfUUIDs;
    QSet<QString> dois;
    QSet<std::pair<QString, QString>> titlesAndAuthors;

    bool contains(const PaperBackup& record) const {
        for (const PDFBackup& pdf : record.pdfs)
            if (pdf.uuid && pdfUUIDs.contains(*pdf.uuid)) return true;
        // The record's texts are spelled out only when there is something to find them in.
        if (!dois.isEmpty() && record.supplementaryData && record.supplementaryData->doi)
            if (const QString doi = record.supplementaryData->doi->value();
                !doi.isEmpty() && dois.contains(doi))
                return true;
        if (titlesAndAuthors.isEmpty() || !record.title || !record.authors) return false;
        const std::pair<QString, QString> key{record.title->value(), record.authors->value()};
        return !key.first.isEmpty() && !key.second.isEmpty() && titlesAndAuthors.contains(key);
    }
};

// The saved objects of the entity with the saved value of each key, as a fetch with pending
// changes excluded sees them.
void forEachSaved(ManagedObjectContext& context, const QString& entityName, const QStringList& keys,
                  const std::function<void(const QList<const QVariant*>&)>& visit) {
    platform::FetchRequest request(entityName);
    request.includesPendingChanges = false;
    const QList<ManagedObject*> objects = context.fetch(request);
    if (objects.isEmpty()) return;
    std::vector<QVariant> read(size_t(keys.size()));
    QList<const QVariant*> values(keys.size());
    for (const ManagedObject* object : objects) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            read[size_t(i)] = KeyPath::value(*object, {keys[i]}, true);
            values[i] = read[size_t(i)].isValid() ? &read[size_t(i)] : nullptr;
        }
        visit(values);
    }
}

SavedIdentities savedIdentities(ManagedObjectContext& context) {
    SavedIdentities saved;
    const auto present = [](const QVariant* value) { return value && !value->isNull(); };
    forEachSaved(context, PDF::entityName(), {QStringLiteral("uuid")},
                 [&](const QList<const QVariant*>& values) {
                     if (present(values[0])) saved.pdfUUIDs.insert(values[0]->toUuid());
                 });
    forEachSaved(context, Supplementary::entityName(), {QStringLiteral("doi")},
                 [&](const QList<const QVariant*>& values) {
                     if (present(values[0])) saved.dois.insert(values[0]->toString());
                 });
    forEachSaved(
        context, Paper::entityName(), {QStringLiteral("title"), QStringLiteral("authors")},
        [&](const QList<const QVariant*>& values) {
            if (present(values[0]) && present(values[1]))
                saved.titlesAndAuthors.insert({values[0]->toString(), values[1]->toString()});
        });
    return saved;
}

// The tags by label as the context holds them now, unsaved ones included, kept current as the
// restore makes tags. A label that several tags carry finds none, as a lookup of exactly one
// does; the one further tag made for it is then reused.
class TagIndex {
public:
    // Each tag it makes is added to `made`.
    TagIndex(ManagedObjectContext& context, QList<ManagedObject*>& made)
        : context_(context)
        , made_(made) {
        for (ManagedObject* object : context.fetch(platform::FetchRequest(Tag::entityName())))
            if (auto* tag = dynamic_cast<Tag*>(object))
                if (const std::optional<QString> label = tag->label()) byLabel_[*label] << tag;
    }

    Tag* tag(const QString& label) {
        // The reader shares one copy of each label among the records a thread of it read: a
        // copy seen before is known by where its characters lie, without hashing and comparing
        // them. The copy kept here keeps those characters from going, or changing, while they
        // are the key.
        Seen& seen = bySpelling_[label.constData()];
        if (!seen.tag) seen = {label, find(label)};
        return seen.tag;
    }

private:
    struct Seen {
        QString label;
        Tag* tag = nullptr;
    };

    Tag* find(const QString& label) {
        QList<Tag*>& tags = byLabel_[label];
        if (tags.size() == 1) return tags.first();
        Tag*& made = madeForShared_[label];
        if (made) return made;
        auto* tag = context_.insertObject<Tag>(Tag::entityName());
        tag->setLabel(label);
        made_ << tag;
        if (tags.isEmpty())
            tags << tag;
        else
            made = tag;
        return tag;
    }

    ManagedObjectContext& context_;
    QList<ManagedObject*>& made_;
    QHash<QString, QList<Tag*>> byLabel_;
    QHash<QString, Tag*> madeForShared_;
    QHash<const QChar*, Seen> bySpelling_;
};

// The objects are new: every optional value starts absent, Booleans false and the rating 0, so
// only other values are written (a restore makes some two million writes). The dates that
// insertion sets (a paper's and a PDF's dateAdded) are always written, absent or not.
template <class Object, class Value, class Setter>
void setUnlessAbsent(Object& object, const std::optional<Value>& value, Setter setter) {
    if (value) (object.*setter)(value);
}

// A text or URL goes to the store in the form the reader gave it: bytes it already holds need
// no UTF-16 copy or parsed URL on the way, and the save binds them as they are.
template <class Value>
void setUnlessAbsent(ManagedObject& object, const QString& key,
                     const std::optional<BackupValue<Value>>& held) {
    if (!held) return;
    if (const platform::CompactText* bytes = held->compact())
        object.setCompactText(key, *bytes);
    else
        object.setValue(key, QVariant::fromValue(held->value()));
}

void fill(Supplementary& supplementary, const SupplementaryBackup& record) {
    setUnlessAbsent(supplementary, QStringLiteral("abstract"), record.abstract);
    setUnlessAbsent(supplementary, QStringLiteral("doi"), record.doi);
    // refuses 301 characters or more
    setUnlessAbsent(supplementary, record.keywords, &Supplementary::setKeywords);
    setUnlessAbsent(supplementary, record.lastOpened, &Supplementary::setLastOpened);
    setUnlessAbsent(supplementary, QStringLiteral("notes"), record.notes);
    setUnlessAbsent(supplementary, QStringLiteral("pmcID"), record.pmcID);
    if (record.priorityRead) supplementary.setPriorityRead(true);
    setUnlessAbsent(supplementary, QStringLiteral("pubMedID"), record.pubMedID);
    if (record.rating != 0) supplementary.setRating(record.rating);
    if (record.openAccess) supplementary.setOpenAccess(true);
    setUnlessAbsent(supplementary, record.readDate, &Supplementary::setReadDate);
}

// A restore's new objects go to the store's writer in runs of at least this many (some 8,000
// papers with their records): handed over part by part (1,750 objects), the writer took half as
// long again, each hand-over switching it between the tables.
constexpr qsizetype objectsPerWriteAhead = 30000;

// The paper of the record, added to `made`, and with its own objects to `complete`; its PDF
// records whose file is absent are added to `missing`. Without a PDFs folder (a library
// restored on a new computer) no file is looked for one by one.
void insertPaper(ManagedObjectContext& context, const PaperBackup& record, TagIndex& tags,
                 bool pdfFolderExists, QList<ManagedObject*>& made, QList<ManagedObject*>& complete,
                 platform::LogBatch& missing) {
    auto* paper = context.insertObject<Paper>(Paper::entityName());
    made << paper;
    complete << paper;
    setUnlessAbsent(*paper, QStringLiteral("authors"), record.authors);
    paper->setDateAdded(record.dateAdded);
    setUnlessAbsent(*paper, QStringLiteral("journal"), record.journal);
    setUnlessAbsent(*paper, QStringLiteral("pdfURL"), record.pdfURL);
    setUnlessAbsent(*paper, record.publicationDate, &Paper::setPublicationDate);
    if (record.read) paper->setRead(true);
    setUnlessAbsent(*paper, QStringLiteral("title"), record.title);
    setUnlessAbsent(*paper, QStringLiteral("url"), record.url);
    Supplementary* supplementary = paper->supplementaryData();
    if (supplementary) complete << supplementary;
    if (record.supplementaryData && supplementary) fill(*supplementary, *record.supplementaryData);
    // From the paper's side, all at once: its set is new and small, and each tag's set only
    // gains the paper at its end (new papers come in key order). From the tag's side, each
    // addition rebuilt the tag's whole set, a tenth of the inserting.
    if (!record.tags.isEmpty()) {
        QList<Tag*> labelled;
        labelled.reserve(record.tags.size());
        for (const QString& label : record.tags)
            labelled << tags.tag(label);
        paper->addTags(labelled);
    }
    for (const PDFBackup& backup : record.pdfs) {
        if (!backup.uuid) continue;
        auto* pdf = context.insertObject<PDF>(PDF::entityName());
        pdf->setUuid(backup.uuid);
        pdf->setDateAdded(backup.dateAdded);
        if (backup.active) pdf->setActive(true);
        setUnlessAbsent(*pdf, backup.label, &PDF::setLabel);
        pdf->setPaper(paper);
        complete << pdf;
        if (!pdfFolderExists || !pdf->fileExists())
            missing.add([&] {
                return common::texts::pdfFileAbsentOnDisk() +
                       platform::quotedForLog(basekit::uuidString(*backup.uuid),
                                              platform::logQuoteLength);
            });
    }
}

// The place in the backup of a value the store refused ("papers[12].supplementaryData.abstract"),
// found among the objects the restore made: `made` holds the papers in the order of their
// records, and `skipped` the records left out, in order. A PDF record's index counts the PDF
// records of its paper that were restored. Nothing when the value is none of theirs.
std::optional<QString> backupPlace(const QList<ManagedObject*>& made,
                                   const QList<qsizetype>& skipped,
                                   const platform::StoreError::RefusedValue& refused) {
    const auto isRefused = [&refused](const ManagedObject* object) {
        return object && object->objectID().key() == refused.key &&
               object->objectID().entityName() == refused.entity;
    };
    qsizetype rank = -1;
    for (const ManagedObject* object : made) {
        const auto* paper = dynamic_cast<const Paper*>(object);
        if (!paper) continue;
        ++rank;
        QString inRecord;
        if (isRefused(paper)) {
            inRecord = refused.property;
        } else if (isRefused(paper->supplementaryData())) {
            inRecord = QStringLiteral("supplementaryData.") + refused.property;
        } else if (const QList<Tag*> tags = paper->tagSet();
                   std::any_of(tags.begin(), tags.end(), isRefused)) {
            inRecord = QStringLiteral("tags");
        } else {
            QList<PDF*> pdfs = paper->pdfsArray();
            std::sort(pdfs.begin(), pdfs.end(), [](const PDF* one, const PDF* other) {
                return one->objectID().key() < other->objectID().key();
            });
            const auto pdf = std::find_if(pdfs.begin(), pdfs.end(), isRefused);
            if (pdf == pdfs.end()) continue;
            inRecord = QStringLiteral("pdfs[%1].%2").arg(pdf - pdfs.begin()).arg(refused.property);
        }
        qsizetype record = rank;
        for (const qsizetype at : skipped)
            if (at <= record) ++record;
        return QStringLiteral("papers[%1].%2").arg(record).arg(inRecord);
    }
    return std::nullopt;
}

} // namespace

RestoreResult restoreLibraryBackup(ManagedObjectContext& context, const QByteArray& data,
                                   const RestoreProgress& progress,
                                   const std::function<bool()>& stopAsked) {
    const SavedIdentities saved = savedIdentities(context);
    // The papers and tags this restore makes: a failure takes back these and nothing else, as
    // a background import may push its own objects into the context meanwhile.
    QList<ManagedObject*> made;
    TagIndex tags(context, made);
    const bool pdfFolderExists = QFileInfo(PDF::defaultPDFsURL().toLocalFile()).isDir();
    // The records go in parts, each with the context's lock held throughout; between them the
    // caller may show the count and let the main thread draw.
    constexpr qsizetype partSize = 1000;
    RestoreResult result;
    // The first few skipped papers and absent files are named in the log, the rest counted.
    platform::LogBatch skipped(log::backup(), platform::LogLevel::Default,
                               common::texts::skippingExistingPaper());
    platform::LogBatch missing(log::backup(), platform::LogLevel::Default,
                               common::texts::pdfFileAbsentOnDisk());
    QList<qsizetype> skippedRecords;
    QList<ManagedObject*> complete; // papers inserted with their own objects, not yet written
    qsizetype records = 0;
    const auto insert = [&](const QList<PaperBackup>& papers, qsizetype from, qsizetype to) {
        const qsizetype total = papers.size();
        records = total;
        if (from == 0) {
            made.reserve(total);
            if (progress) progress(0, total);
        }
        for (qsizetype part = from; part < to; part += partSize) {
            const qsizetype end = std::min(to, part + partSize);
            context.performBatch([&] {
                for (qsizetype i = part; i < end; ++i) {
                    const PaperBackup& record = papers[i];
                    if (saved.contains(record)) {
                        skippedRecords << i;
                        skipped.add([&] {
                            return common::texts::skippingExistingPaper() +
                                   (record.title ? platform::quotedForLog(record.title->value(),
                                                                          platform::logQuoteLength)
                                                 : common::texts::untitledPaper());
                        });
                        continue;
                    }
                    insertPaper(context, record, tags, pdfFolderExists, made, complete, missing);
                    ++result.added;
                }
            });
            // Their rows are written while the next papers are inserted; the tags, which later
            // papers still join, are written by the save.
            if (complete.size() >= objectsPerWriteAhead || end == total) {
                context.writeAhead(complete, total);
                complete.clear();
            }
            if (progress) progress(end, total);
        }
    };
    platform::UndoManager* const undo = context.undoManager();
    try {
        LibraryBackup backup;
        {
            const SupplementaryInsertTally tally;
            // A record of each value written would be some two million, a fifth of the
            // restore's memory: the restore is undone by deleting what it made (below).
            if (undo) undo->disableUndoRegistration();
            const auto registering = qScopeGuard([undo] {
                if (undo) undo->enableUndoRegistration();
            });
            // Each part of the records is inserted as soon as it is decoded, while the later
            // ones are decoded on other threads.
            backup = readLibraryBackup(data, insert);
        }
        // The records are done with once their objects exist: freeing them runs beside the
        // save rather than after it. What the objects took from them is shared, not owned.
        const std::jthread release([papers = std::move(backup.papers)]() mutable { papers = {}; });
        // The save would wait for the rows still being written ahead without a word: the caller
        // is told meanwhile, and may end the restore.
        while (!context.waitForWriteAhead(std::chrono::milliseconds(50)))
            if (progress) progress(records, records);
        const std::jthread watch([&context, &stopAsked](std::stop_token saved) {
            while (stopAsked && !saved.stop_requested()) {
                if (stopAsked()) {
                    context.persistentStore().interrupt();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        context.save();
    } catch (const platform::StoreError& error) {
        // A value the store refused is named as the backup holds it, as a fault of the document
        // is; the object it was in means nothing to the user.
        const std::optional<QString> place =
            error.refusedValue() ? backupPlace(made, skippedRecords, *error.refusedValue())
                                 : std::nullopt;
        context.discardInserted(made);
        if (!place) throw;
        throw ExchangeError(*place + QStringLiteral(": ") + common::texts::valueNotStored());
    } catch (...) {
        context.discardInserted(made);
        throw;
    }
    // One undo step: the papers and the tags made, papers last so that they go first, from the
    // last made, each leaving the end of its tags' sets. Their own objects go with them.
    if (undo) {
        for (const bool papers : {false, true})
            for (ManagedObject* object : made)
                if ((dynamic_cast<Paper*>(object) != nullptr) == papers)
                    undo->registerUndo([&context, object] { context.deleteObject(object); });
    }
    result.skipped = skipped.count();
    result.missingPDFs = missing.count();
    log::backup().log(
        common::texts::restoreCompleteLog(result.added, result.skipped, result.missingPDFs));
    return result;
}

} // namespace app
