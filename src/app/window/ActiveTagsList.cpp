/*
 * Builds one styled line from the labels of the active tags. Each label is paired with its
 * lowercased form for sorting, then styled, joined and put after the prefix.
 */
#include "app/window/ActiveTagsList.h"

#include "app/model/Tag.h"
#include "app/model/TagQueries.h"

#include "common/LibraryTexts.h"
#include "common/WindowTexts.h"
#include "hostkit/TextAttributes.h"

#include <algorithm>

namespace app {

std::optional<basekit::AttributedString> activeTagsList(platform::ManagedObjectContext& context) {
    QList<std::pair<QString, QString>> labels; // lowercased, as shown
    // Tags without a label are skipped, so active tags alone do not guarantee a line.
    for (const Tag* tag : activeTags(context))
        if (const std::optional<QString> label = tag->label())
            labels.append({label->toLower(), *label});
    if (labels.isEmpty()) return std::nullopt;
    // Only the lowercased forms are compared; being stable, the sort leaves "Gene" and "gene" in
    // the order activeTags gave them.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<basekit::AttributedString> texts;
    for (const auto& label : labels)
        texts.append(basekit::AttributedString(label.second, hostkit::activeTag()));
    basekit::AttributedString list(common::texts::activeTagsListPrefix());
    list.append(basekit::joined(
        texts, basekit::AttributedString(common::texts::tagSeparator(), hostkit::greySeparator())));
    return list;
}

} // namespace app
