#pragma once

#include "platform/store/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

// Finding, counting, renaming and clearing tags in one context, on that context's queue.
namespace app {

class Paper;
class Tag;

// The one tag whose label is exactly the text; nothing when none or several carry it.
Tag* tag(platform::ManagedObjectContext& context, const QString& label);
// Every active tag, in key order.
QList<Tag*> activeTags(platform::ManagedObjectContext& context);
// The tags of "a | b" (each part, then the whole text for labels holding "|"), in that order.
QList<Tag*> tags(platform::ManagedObjectContext& context, const QString& pipeSeparatedLabels);
// Completions of a prefix (letter case and diacritics ignored): most used first, then by label.
QList<Tag*> tagsWithLabelPrefix(platform::ManagedObjectContext& context, const QString& prefix);
// Deletes the tags that no paper carries; nothing is saved.
void deleteEmptyTags(platform::ManagedObjectContext& context);

// The tag-count cache of the sidebar: counts over the papers it shows, kept by the context
// (and gone with it) until the next change of tag membership invalidates them.
using TagPaperCounts = QHash<platform::ManagedObjectID, qint64>;
void tagPaperCounts(platform::ManagedObjectContext& context, const QList<Paper*>& papers);
// The same over papers as a table holds them (other objects are passed over), answering the
// counts it stored. One pass over the papers' tag ID sets: no tag is looked up.
TagPaperCounts countTagPapers(platform::ManagedObjectContext& context,
                              const QList<platform::ManagedObject*>& papers);
// Nothing without cached counts; 0 for a tag the cached papers do not carry.
std::optional<qint64> cachedTagPaperCount(const platform::ManagedObjectContext& context,
                                          const Tag* tag);
TagPaperCounts cachedTagPaperCounts(const platform::ManagedObjectContext& context);
void setCachedTagPaperCounts(platform::ManagedObjectContext& context, const TagPaperCounts& counts);
void invalidateTagPaperCounts(platform::ManagedObjectContext& context);

// Gives the tag the label, refreshes its papers and posts "Tag_Updated".
void renameTag(platform::ManagedObjectContext& context, Tag* tag, const QString& label);
// Moves the source's papers to the tag of the target's label, switches both off and posts
// "Tag_Toggled" then "Tag_Updated". Nothing happens when the target has no label.
void mergeTag(platform::ManagedObjectContext& context, Tag* source, Tag* target);

} // namespace app
