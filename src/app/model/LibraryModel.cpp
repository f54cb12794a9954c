#include "app/model/LibraryModel.h"

#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Recipient.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"

namespace app {

namespace {

using platform::AttributeDescription;
using platform::AttributeType;
using platform::DeleteRule;
using platform::DerivedKeyDescription;
using platform::ManagedObject;
using platform::RelationshipDescription;

AttributeDescription optional(const char* name, AttributeType type) {
    return {QString::fromLatin1(name), type, true, {}};
}

// Booleans and the rating always have a value; a new object starts false or 0.
AttributeDescription required(const char* name, AttributeType type) {
    const QVariant zero = type == AttributeType::Boolean ? QVariant(false) : QVariant(qint16(0));
    return {QString::fromLatin1(name), type, false, zero};
}

RelationshipDescription relationship(const char* name, const char* destination, const char* inverse,
                                     bool toMany, DeleteRule rule = DeleteRule::Nullify) {
    return {QString::fromLatin1(name), QString::fromLatin1(destination),
            QString::fromLatin1(inverse), toMany, rule};
}

QVariant variant(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

// A derived key computed by the entity class, reported as changed with the key paths that the
// class names for it.
template <class T> DerivedKeyDescription derived(const char* name, QVariant (*value)(const T&)) {
    const QString key = QString::fromLatin1(name);
    const QSet<QString> paths = T::keyPathsForValuesAffectingValue(key);
    QStringList affectedBy(paths.begin(), paths.end());
    affectedBy.sort();
    return {key,
            [value](const ManagedObject& object) { return value(static_cast<const T&>(object)); },
            affectedBy};
}

} // namespace

std::shared_ptr<const platform::ManagedObjectModel> libraryModel() {
    static const std::shared_ptr<const platform::ManagedObjectModel> model = [] {
        auto made = std::make_shared<platform::ManagedObjectModel>();
        using T = AttributeType;

        // Deleting a paper takes its further data and PDF records with it (the PDF records'
        // files go to the Trash); it never deletes a tag, and deleting a tag deletes no paper.
        made->addEntity(Paper::entityName())
            .addAttribute(optional("title", T::Text))
            .addAttribute(optional("authors", T::Text))
            .addAttribute(optional("journal", T::Text))
            .addAttribute(optional("publicationDate", T::Date))
            .addAttribute(optional("dateAdded", T::Date))
            .addAttribute(optional("url", T::URL))
            .addAttribute(optional("pdfURL", T::URL))
            .addAttribute(required("read", T::Boolean))
            .addRelationship(relationship("supplementaryData", "Supplementary", "paper", false,
                                          DeleteRule::Cascade))
            .addRelationship(relationship("pdfs", "PDF", "paper", true, DeleteRule::Cascade))
            .addRelationship(relationship("tags", "Tag", "papers", true))
            .addDerivedKey(derived<Paper>("journalOrDOI",
                                          [](const Paper& p) { return variant(p.journalOrDOI()); }))
            .addDerivedKey(derived<Paper>("authorCount",
                                          [](const Paper& p) { return QVariant(p.authorCount()); }))
            .addDerivedKey(derived<Paper>(
                "tagList", [](const Paper& p) { return QVariant::fromValue(p.tagList()); }))
            .addDerivedKey(
                derived<Paper>("hasTags", [](const Paper& p) { return QVariant(p.hasTags()); }))
            .addDerivedKey(derived<Paper>(
                "importIsPending", [](const Paper& p) { return QVariant(p.importIsPending()); }))
            .addDerivedKey(
                derived<Paper>("hasOnePDF", [](const Paper& p) { return QVariant(p.hasOnePDF()); }))
            .addDerivedKey(derived<Paper>(
                "hasMultiplePDFs", [](const Paper& p) { return QVariant(p.hasMultiplePDFs()); }))
            .addDerivedKey(
                derived<Paper>("hasNotes", [](const Paper& p) { return QVariant(p.hasNotes()); }))
            .addDerivedKey(derived<Paper>("hasS4MELink",
                                          [](const Paper& p) { return QVariant(p.hasS4MELink()); }))
            .setClass<Paper>();

        made->addEntity(Supplementary::entityName())
            .addAttribute(optional("abstract", T::Text))
            .addAttribute(optional("doi", T::Text))
            .addAttribute(optional("keywords", T::Text))
            .addAttribute(optional("notes", T::Text))
            .addAttribute(optional("pmcID", T::Text))
            .addAttribute(optional("pubMedID", T::Text))
            .addAttribute(optional("lastOpened", T::Date))
            .addAttribute(optional("readDate", T::Date))
            .addAttribute(optional("taggedForDeletionDate", T::Date))
            .addAttribute(required("priorityRead", T::Boolean))
            .addAttribute(required("openAccess", T::Boolean))
            .addAttribute(required("rating", T::Integer16))
            .addRelationship(relationship("paper", "Paper", "supplementaryData", false))
            .addDerivedKey(derived<Supplementary>(
                "doiIsInvalid", [](const Supplementary& s) { return QVariant(s.doiIsInvalid()); }))
            .setClass<Supplementary>();

        made->addEntity(PDF::entityName())
            .addAttribute(optional("uuid", T::UUID))
            .addAttribute(optional("label", T::Text))
            .addAttribute(optional("dateAdded", T::Date))
            .addAttribute(required("active", T::Boolean))
            .addRelationship(relationship("paper", "Paper", "pdfs", false))
            // A connected peer asks for PDF records by UUID, as often as it likes.
            .addIndex(QStringLiteral("uuid"))
            .setClass<PDF>();

        made->addEntity(Tag::entityName())
            .addAttribute(optional("label", T::Text))
            .addAttribute(required("active", T::Boolean))
            .addRelationship(relationship("papers", "Paper", "tags", true))
            .addDerivedKey(
                derived<Tag>("activeLabel", [](const Tag& t) { return QVariant(t.activeLabel()); }))
            .addDerivedKey(derived<Tag>("lowerCaseLabel",
                                        [](const Tag& t) { return variant(t.lowerCaseLabel()); }))
            .addDerivedKey(
                derived<Tag>("numberOfTaggedPapers",
                             [](const Tag& t) { return QVariant(t.numberOfTaggedPapers()); }))
            .setClass<Tag>();

        made->addEntity(Recipient::entityName())
            .addAttribute(optional("email", T::Text))
            .addAttribute(optional("label", T::Text))
            .setClass<Recipient>();

        made->finish();
        return made;
    }();
    return model;
}

} // namespace app
