/*
 * Gives typed access to a tag's label, active flag and papers, and derives what the tag lists show
 * from them. Counting and renaming reach beyond the single tag: they go through the context to the
 * other tags, with the queries of TagQueries. The count prefers the context's cache and falls back
 * to the relationships. Renaming either relabels this tag or moves its papers to the tag that
 * already has the label.
 */
#include "app/model/Tag.h"

#include "app/model/Paper.h"
#include "app/model/ScalarOrder.h"
#include "app/model/Supplementary.h"
#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"

#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "common/LibraryTexts.h"
#include "common/ReferenceText.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <algorithm>

namespace app {

namespace {

const QString kLabel = QStringLiteral("label");
const QString kActive = QStringLiteral("active");
const QString kPapers = QStringLiteral("papers");
const QString kTags = QStringLiteral("tags");

} // namespace

QString Tag::entityName() {
    return QStringLiteral("Tag");
}

platform::FetchRequest Tag::fetchRequest() {
    return platform::FetchRequest(entityName());
}

// Lists direct dependencies only. The paper count also varies with which other tags are active,
// and that is not expressed here.
QSet<QString> Tag::keyPathsForValuesAffectingValue(const QString& key) {
    if (key == QLatin1String("lowerCaseLabel")) return {kLabel};
    if (key == QLatin1String("numberOfTaggedPapers")) return {kPapers};
    if (key == QLatin1String("activeLabel")) return {kActive, kLabel};
    return {};
}

std::optional<QString> Tag::label() const {
    return text(kLabel);
}
void Tag::setLabel(const std::optional<QString>& value) {
    setText(kLabel, value);
}
bool Tag::active() const {
    return boolean(kActive);
}
void Tag::setActive(bool value) {
    setBoolean(kActive, value);
}

QList<Paper*> Tag::paperSet() const {
    return typedObjects<Paper>(objects(kPapers));
}
void Tag::addPapersObject(Paper* paper) {
    addObject(kPapers, paper);
}
void Tag::removePapersObject(Paper* paper) {
    removeObject(kPapers, paper);
}

// An unlabelled tag gives the bare prefix when active and an empty text otherwise.
QString Tag::activeLabel() const {
    return (active() ? common::texts::activeTagPrefix() : QString()) + label().value_or(QString());
}

std::optional<QString> Tag::lowerCaseLabel() const {
    const std::optional<QString> text = label();
    if (!text) return std::nullopt;
    return basekit::folded(text->toLower(), basekit::Folding::DiacriticInsensitive);
}

qint64 Tag::numberOfTaggedPapers() const {
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) return 0;
    // While a cache exists its answer is final, even when it is 0 because the tag was not among
    // those counted.
    if (const std::optional<qint64> cached = cachedTagPaperCount(*context, this)) return *cached;
    // Counted among this tag's own papers: a count over every paper of the library for each
    // tag made a list of all tags' counts quadratic.
    QList<Tag*> others = activeTags(*context);
    // This tag is taken out because the papers examined below carry it anyway; it need not be
    // active itself.
    others.removeAll(this);
    try {
        // With no other active tag the size of the relationship is the answer, without listing the
        // papers. Otherwise a paper must carry all the others: if 5 papers have this tag and 2 of
        // them also have the one other active tag, the result is 2.
        if (others.isEmpty()) return objectCount(kPapers);
        const QList<platform::ManagedObject*> papers = objects(kPapers);
        return std::count_if(
            papers.begin(), papers.end(), [&](const platform::ManagedObject* paper) {
                return std::all_of(others.begin(), others.end(), [&](const Tag* other) {
                    return paper->containsObject(kTags, other);
                });
            });
    } catch (const platform::StoreError& error) {
        // A store failure is logged and shown as a count of 0, so the caller cannot tell it from a
        // tag without papers.
        basekit::log::ui().error("Failed to count tagged papers: " +
                                 platform::quotedForLog(error.message(), platform::logQuoteLength));
        return 0;
    }
}

QString Tag::description() const {
    return label().value_or(QStringLiteral("?"));
}

QStringList Tag::labelVariants() const {
    const std::optional<QString> text = label();
    if (text && text->contains(QLatin1Char('|'))) return common::pipeSeparatedComponents(*text);
    if (text && !text->isEmpty()) return {*text};
    return {};
}

QList<Paper*> Tag::papersRatedThreeOrMore() const {
    QList<Paper*> papers = paperSet();
    // Works on the list that paperSet returned, so the tag keeps its papers.
    papers.removeIf([](const Paper* paper) {
        const Supplementary* data = paper->supplementaryData();
        return data && data->rating() < 3;
    });
    // Undated papers first, then newest first: a consistent order, unlike "whichever came first".
    std::stable_sort(papers.begin(), papers.end(), [](const Paper* a, const Paper* b) {
        const std::optional<QDateTime> first = a->publicationDate();
        const std::optional<QDateTime> second = b->publicationDate();
        // An undated paper precedes a dated one, and two undated ones are equal, which leaves them
        // in key order under the stable sort.
        if (!first || !second) return !first && second;
        return *first > *second;
    });
    return papers;
}

void Tag::rename(const QString& newLabel) {
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        basekit::log::ui().error("No MOC for tag");
        return;
    }
    // Looked up before the label changes; afterwards the search could find this very tag.
    if (Tag* existing = tag(*context, newLabel))
        mergeTag(*context, this, existing);
    else
        renameTag(*context, this, newLabel);
}

bool tagOrder(const Tag* first, const Tag* second) {
    const std::optional<QString> a = first->label();
    const std::optional<QString> b = second->label();
    // A labelled tag precedes an unlabelled one; two unlabelled ones are equal, as a strict weak
    // order requires.
    if (!a || !b) return a && !b; // unlabelled tags last
    return scalarLess(a->toLower(), b->toLower());
}

} // namespace app
