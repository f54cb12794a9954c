/*
 * Copies the articles of a Verbisto store into the library as papers, in the background.
 * importVerbistoLibrary loads the store's model and hands the work to the queue of a new child
 * context; there importLibrary reads the articles and passes them one by one to an
 * ArticleImporter, which makes the paper, its tags and its PDF. Saving in batches moves the papers
 * to the view context along the way. A value that is missing or of another type is skipped rather
 * than ending the import.
 */
#include "app/exchange/VerbistoImport.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/SupplementaryInsertTally.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/stack/PDFAdding.h"

#include "basekit/Bundle.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "common/ExchangeTexts.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "platform/log/LogText.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"
#include "storagekit/ReadOnlyStore.h"
#include "storagekit/StoreModel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <memory>

namespace app {

namespace {

using platform::ManagedObjectContext;
namespace key = common::notification::key;

// Both count articles handled, untitled ones included. With 450 articles, progress is posted 45
// times in the loop, and saves are tried after 200, after 400 and at the end.
constexpr int progressEvery = 10;
constexpr int saveEvery = 200;

void progress(const QVariantMap& info) {
    platform::NotificationCenter::defaultCenter().post(common::notification::updateProgress(),
                                                       info);
}

// The type is tested first because QVariant would convert: a stored number 12 would otherwise come
// back as the text "12". A missing name gives an invalid value and so nothing, while an empty text
// still counts as a value.
std::optional<QString> string(const QVariantMap& object, const QString& name) {
    const QVariant value = object.value(name);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> date(const QVariantMap& object, const QString& name) {
    const QVariant value = object.value(name);
    if (value.typeId() != QMetaType::QDateTime) return std::nullopt;
    return value.toDateTime();
}

// A boolean counts as 1 or 0, so a flag can be read as a number. Otherwise only a 64-bit integer
// is taken; a double or a text gives nothing.
std::optional<qint64> number(const QVariantMap& object, const QString& name) {
    const QVariant value = object.value(name);
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (value.typeId() != QMetaType::LongLong) return std::nullopt;
    return value.toLongLong();
}

// A missing relationship gives an empty list. A member that is no map becomes an empty map, whose
// fields then read as absent.
QList<QVariantMap> members(const QVariantMap& object, const QString& name) {
    QList<QVariantMap> found;
    for (const QVariant& member : object.value(name).toList())
        found << member.toMap();
    return found;
}

// A media identifier names a file path below the library, so only the 8-4-4-4-12 hexadecimal
// form is taken: anything else could point outside it ("../../x").
bool isMediaIdentifier(const QString& text) {
    // 32 hexadecimal digits and 4 dashes make 36. The dashes stand at indexes 8, 13, 18 and 23,
    // after groups of 8, 4, 4 and 4 digits.
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex) return false;
    }
    return true;
}

// One import's work on its context: the papers it makes and the tags it had to make itself.
class ArticleImporter {
public:
    ArticleImporter(ManagedObjectContext& context, QString folder, bool version4)
        : context_(context)
        , folder_(std::move(folder))
        , version4_(version4) {}

    void importArticle(const QVariantMap& article) {
        const std::optional<QString> title = string(article, QStringLiteral("title"));
        // Checked before the insert, so an article without a title leaves no blank paper behind.
        if (!title) return;
        auto* paper = context_.insertObject<Paper>(Paper::entityName());
        paper->setTitle(title);
        paper->setAuthors(string(article, QStringLiteral("authors")));
        paper->setJournal(string(article, QStringLiteral("journal")));
        paper->setDateAdded(date(article, QStringLiteral("dateAdded")));
        paper->setPublicationDate(date(article, QStringLiteral("datePublished")));
        Supplementary* supplementary = paper->supplementaryData();
        supplementary->setDoi(string(article, QStringLiteral("doi")));
        supplementary->setPubMedID(string(article, QStringLiteral("pmid")));
        supplementary->setPmcID(string(article, QStringLiteral("pmcid")));
        // Version 4 has neither field, so the new paper keeps its own defaults for them.
        if (!version4_) {
            if (const auto notes = string(article, QStringLiteral("notes")))
                supplementary->setNotes(notes);
            if (const auto read = number(article, QStringLiteral("read"))) paper->setRead(*read);
        }
        if (const auto rating = number(article, QStringLiteral("rating")))
            supplementary->setRating(qint16(*rating));
        keywords(article, *supplementary);
        tags(article, *paper);
        media(article, *paper);
    }

private:
    // Several names are taken as they are; a single one may hold a whole list and is split.
    // Quotation marks are removed only after the split, which therefore sees the text as stored.
    // The names "gene" (with its quotes) and cell end up as gene; cell.
    void keywords(const QVariantMap& article, Supplementary& supplementary) {
        QStringList names;
        for (const QVariantMap& keyword : members(article, QStringLiteral("keywords")))
            if (const auto name = string(keyword, QStringLiteral("name"))) names << *name;
        if (names.size() == 1) {
            // A lone keyword without separators is still a keyword: it is kept whole.
            const QStringList split = common::keywordsArray(names.first());
            if (!split.isEmpty()) names = split;
        }
        for (QString& name : names)
            name.remove(u'"');
        const QString joined = names.join(QStringLiteral("; "));
        if (!joined.isEmpty()) supplementary.setKeywords(joined);
    }

    // Each album name becomes a tag. Tags made by this import are looked up first, then the
    // library's, and only when both fail is a new one inserted and remembered.
    void tags(const QVariantMap& article, Paper& paper) {
        for (const QVariantMap& album : members(article, QStringLiteral("simpleAlbums"))) {
            const std::optional<QString> name = string(album, QStringLiteral("Name"));
            if (!name) continue;
            // A label that two tags already carry matches neither; the one further tag made
            // for it is then reused, not one more per article.
            Tag* target = madeTags_.value(*name);
            if (!target) target = tag(context_, *name);
            if (!target) {
                target = context_.insertObject<Tag>(Tag::entityName());
                target->setLabel(*name);
                madeTags_.insert(*name, target);
            }
            target->addPapersObject(&paper);
        }
    }

    // Stores the article's PDF with the paper. The first failing test below sets the reason and
    // success returns from within the chain, so the log lines at the end are reached only on
    // failure. The paper itself stays, without a PDF. An article that names no media is passed
    // over without a log line.
    void media(const QVariantMap& article, Paper& paper) {
        const QVariantMap media = article.value(QStringLiteral("media")).toMap();
        const std::optional<QString> uuid = string(media, QStringLiteral("uuid"));
        if (!uuid) return;
        const QString pdfFolder = folder_ + u'/' + common::texts::verbistoPDFFolder() + u'/';
        // This flat path serves only the log line for a refused identifier; it is replaced below
        // before a file is opened.
        QString path = pdfFolder + *uuid + QStringLiteral(".pdf");
        QString reason;
        if (!isMediaIdentifier(*uuid)) {
            reason = QStringLiteral("not a media identifier");
        } else {
            path = pdfFolder + basekit::folderPathFromUUID(*uuid, true) + u'/' + *uuid +
                   QStringLiteral(".pdf");
            QFile file(path);
            if (!QFileInfo::exists(path))
                reason = QStringLiteral("No such file or directory");
            else if (!QFileInfo(path).isFile())
                reason = QStringLiteral("Not a regular file");
            else if (!file.open(QIODevice::ReadOnly))
                reason = file.errorString();
            else if (const QByteArray data = file.readAll(); file.error() != QFileDevice::NoError)
                reason = file.errorString();
            else if (addPDF(paper, data))
                return;
            else
                reason = QStringLiteral("The PDF could not be stored");
        }
        const auto& log = basekit::log::filing();
        log.log("Unable to import PDF at URL: " +
                platform::quotedForLog(path, platform::logQuoteLength) + " (" +
                platform::quotedForLog(reason, platform::logQuoteLength) + ")");
        log.log(platform::quotedForLog(paper.description(), platform::logQuoteLength));
    }

    ManagedObjectContext& context_;
    QString folder_;
    bool version4_;
    // Tags inserted by this import, by label. The context owns them; the table lasts for one run
    // of importLibrary.
    QHash<QString, Tag*> madeTags_;
};

void saveImport(ManagedObjectContext& context, int handled, const VerbistoImportHooks& hooks) {
    // Keeps hooks.saved from being called twice for one batch: with exactly 400 articles, the save
    // at 400 leaves nothing for the closing call to do.
    if (!context.hasChanges()) return;
    try {
        context.save();
        if (hooks.saved) hooks.saved(handled);
    } catch (const platform::StoreError& error) {
        // The error goes no further than the log, so the import carries on with the next articles;
        // hooks.saved is not called for this attempt.
        storagekit::log::coreData().error(
            "Unable to save import MOC: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
}

void importLibrary(ManagedObjectContext& context, const storagekit::StoreModel& model,
                   const QString& folder, bool version4, const VerbistoImportHooks& hooks) {
    const QString storePath = folder + u'/' + common::texts::verbistoStoreName();
    const std::unique_ptr<storagekit::ReadOnlyStore> store =
        storagekit::ReadOnlyStore::open(storePath, model);
    // A store that cannot be opened ends the import before any progress is posted; the caller
    // still runs the completion hook.
    if (!store) return;
    const QList<QVariantMap> articles = store->objects(QStringLiteral("Article"));
    const int count = int(articles.size());
    storagekit::log::coreData().log(platform::LogMessage("Import ") + count +
                                    " article(s) from Verbisto");
    progress({{key::label(), common::texts::importingProgressLabel()},
              {key::maximum(), count},
              {key::current(), 0}});
    ArticleImporter importer(context, folder, version4);
    int handled = 0;
    // An old library may hold a hundred thousand articles: one line for all their papers.
    const SupplementaryInsertTally tally;
    for (const QVariantMap& article : articles) {
        importer.importArticle(article);
        ++handled;
        if (handled % progressEvery == 0) progress({{key::current(), handled}});
        if (handled % saveEvery == 0) saveImport(context, handled, hooks);
    }
    // Posted before the last save, so 0/0 does not mean that the last papers have arrived. The
    // completion hook runs after that save.
    progress({{key::maximum(), 0}, {key::current(), 0}});
    saveImport(context, handled, hooks);
}

} // namespace

void importVerbistoLibrary(ManagedObjectContext& viewContext, const QString& folder, bool version4,
                           VerbistoImportHooks hooks) {
    const basekit::Bundle bundle = hooks.modelFolder.isEmpty()
                                       ? basekit::Bundle::main()
                                       : basekit::Bundle({}, {}, hooks.modelFolder);
    std::optional<storagekit::StoreModel> model = storagekit::model(
        QStringLiteral("Verbisto"),
        version4 ? std::optional<QString>(QStringLiteral("Verbisto v4")) : std::nullopt, bundle);
    // Nothing has been queued yet, so the completion hook runs here, on the caller's thread and
    // before this function returns.
    if (!model) {
        if (hooks.completion) hooks.completion();
        return;
    }
    std::shared_ptr<ManagedObjectContext> context = viewContext.newChildContext();
    // Taken before the pointer moves into the closure, which leaves `context` empty. The closure
    // then owns the child context and keeps it alive until the import is done.
    ManagedObjectContext& queue = *context;
    queue.perform([context = std::move(context), model = std::move(*model), folder, version4,
                   hooks = std::move(hooks)] {
        importLibrary(*context, model, folder, version4, hooks);
        if (hooks.completion) hooks.completion();
    });
}

} // namespace app
