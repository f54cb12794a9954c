/*
 * Builds the schema that the benchmark hands to each store it opens. Small lambdas turn short
 * argument lists into attribute and relationship descriptions, which are chained onto the entities
 * and sealed by one closing call. The result is made on the first call and shared, read-only, by
 * later ones. The benchmark reaches entities and properties by these same strings, in store calls
 * and in raw SQL, so a rename here has to be carried through there.
 */
#include "BenchModel.h"

using namespace platform;

namespace storebench {

std::shared_ptr<const ManagedObjectModel> model() {
    // The lambda runs once, even if threads race to the first call, because initialisation of a
    // function-local static is synchronised.
    static const std::shared_ptr<const ManagedObjectModel> made = [] {
        auto result = std::make_shared<ManagedObjectModel>();
        using T = AttributeType;
        const auto text = [](const char* name) {
            return AttributeDescription{QString::fromLatin1(name), T::Text, true, {}};
        };
        // Attributes are optional unless the caller passes false, as the Boolean and Integer16
        // ones below do.
        const auto typed = [](const char* name, T type, bool optional = true) {
            return AttributeDescription{QString::fromLatin1(name), type, optional, {}};
        };
        // toMany describes this side only; the inverse entry states the other. So pdfs (true) with
        // PDF.paper (false) is one-to-many, and tags with papers (both true) is many-to-many.
        const auto relation = [](const char* name, const char* destination, const char* inverse,
                                 bool toMany, DeleteRule rule = DeleteRule::Nullify) {
            return RelationshipDescription{QString::fromLatin1(name),
                                           QString::fromLatin1(destination),
                                           QString::fromLatin1(inverse), toMany, rule};
        };
        // Destinations are given by name, so Paper can refer to entities added further down.
        // Cascade covers the supplementary record and the PDFs, while tags keep the default
        // Nullify because other papers may share them.
        result->addEntity(QStringLiteral("Paper"))
            .addAttribute(text("title"))
            .addAttribute(text("authors"))
            .addAttribute(text("journal"))
            .addAttribute(typed("publicationDate", T::Date))
            .addAttribute(typed("dateAdded", T::Date))
            .addAttribute(typed("url", T::URL))
            .addAttribute(typed("pdfURL", T::URL))
            .addAttribute(typed("read", T::Boolean, false))
            .addRelationship(
                relation("supplementaryData", "Supplementary", "paper", false, DeleteRule::Cascade))
            .addRelationship(relation("pdfs", "PDF", "paper", true, DeleteRule::Cascade))
            .addRelationship(relation("tags", "Tag", "papers", true));
        result->addEntity(QStringLiteral("Supplementary"))
            .addAttribute(text("abstract"))
            .addAttribute(text("doi"))
            .addAttribute(text("keywords"))
            .addAttribute(text("notes"))
            .addAttribute(text("pmcID"))
            .addAttribute(text("pubMedID"))
            .addAttribute(typed("lastOpened", T::Date))
            .addAttribute(typed("readDate", T::Date))
            .addAttribute(typed("taggedForDeletionDate", T::Date))
            .addAttribute(typed("priorityRead", T::Boolean, false))
            .addAttribute(typed("openAccess", T::Boolean, false))
            .addAttribute(typed("rating", T::Integer16, false))
            .addRelationship(relation("paper", "Paper", "supplementaryData", false));
        result->addEntity(QStringLiteral("PDF"))
            .addAttribute(typed("uuid", T::UUID))
            .addAttribute(text("label"))
            .addAttribute(typed("dateAdded", T::Date))
            .addAttribute(typed("active", T::Boolean, false))
            .addRelationship(relation("paper", "Paper", "pdfs", false));
        result->addEntity(QStringLiteral("Tag"))
            .addAttribute(text("label"))
            .addAttribute(typed("active", T::Boolean, false))
            .addRelationship(relation("papers", "Paper", "tags", true));
        result->addEntity(QStringLiteral("Recipient"))
            .addAttribute(text("email"))
            .addAttribute(text("label"));
        // Comes after the last entity, when every name used as a destination or inverse has been
        // declared.
        result->finish();
        return result;
    }();
    return made;
}

} // namespace storebench
