#pragma once

#include "app/model/TagQueries.h"

#include "platform/store/ArrayController.h"

#include <QList>

namespace app {

class Paper;
class Tag;

// The tag sidebar's tags: every tag of the view context (inserts join, deletes leave), sorted by
// the sidebar, narrowed to the tags with at least the minimum count of papers. Main thread only.
//
// The counts are a snapshot taken by recount and kept until the next one: the list and its
// count column read only the snapshot, so an invalidation of the context's cached counts (a
// rename, a drop, a removal) never makes them count a tag on their own; they show the last
// counts until the recount that the invalidation's notification brings.
class TagsArrayController : public platform::ArrayController {
    Q_OBJECT
public:
    explicit TagsArrayController(std::shared_ptr<platform::ManagedObjectContext> context,
                                 QObject* parent = nullptr);
    ~TagsArrayController() override;

    // Counts the tags of the papers in one pass, stores the counts in the context's tag-count
    // cache and as the snapshot, then rearranges.
    void recount(const QList<platform::ManagedObject*>& papers);
    // The snapshot's count; 0 for a tag the counted papers do not carry.
    qint64 count(const Tag& tag) const { return counts_.value(tagID(tag), 0); }
    const TagPaperCounts& counts() const { return counts_; }

    // Lists only the tags with at least this many counted papers ("numberOfTaggedPapers >= N").
    void setMinimumCount(qint64 minimum);
    qint64 minimumCount() const { return minimum_; }

    // Takes the snapshot's minimum again and filters, in one arrangement; sorts again only when
    // a tag's sort keys may have changed since the last sort (a recount alone keeps the order).
    void rearrange();

    // Drops on a row: only "on" a tag, never between two.
    static bool validateDrop(bool onRow) { return onRow; }
    // Adds the papers to the tag at the arranged row, stamps their last opening, drops the
    // cached counts and posts "Tag_Updated". False, changing nothing, without a context or a
    // tag at the row.
    bool acceptDrop(const QList<Paper*>& papers, int row);

protected:
    bool contentAdmits(const platform::ManagedObject& inserted) const override;
    void contextObjectsDidChange(const platform::ObjectsChange& change) override;

private:
    static const platform::ManagedObjectID& tagID(const Tag& tag);
    QSet<platform::ManagedObject*> countedMembers() const;
    bool touchesSortKeys(const QStringList& changedKeys) const;
    bool orderMayBeStale() const;

    TagPaperCounts counts_;
    qint64 minimum_ = 0;
    // Set when a tag changed a value the order reads; inserts are placed in order on arrival.
    bool orderStale_ = false;
};

} // namespace app
