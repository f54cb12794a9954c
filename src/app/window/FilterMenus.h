#pragma once

#include "app/window/SearchPredicates.h"

#include <QObject>

#include <optional>

class QMenu;

namespace app {

class LibrarySplitViewController;

// The Filter and Rating menus. Their items act on the papers table's filter state through the
// split view; their check marks are set again from that state each time a menu opens.
class FilterMenus : public QObject {
    Q_OBJECT
public:
    static constexpr int filterItemCount = 16;

    explicit FilterMenus(LibrarySplitViewController& split, QObject* parent = nullptr);
    ~FilterMenus() override;

    QMenu* filterMenu() const { return filter_; }
    QMenu* ratingMenu() const { return rating_; }

    // Whether the Filter item with the tag carries a check mark for the state (none: no mark).
    static bool filterItemChecked(int tag, const std::optional<SearchPredicates>& predicates);
    // The Rating menu's checked level: the rating filter, 0 without one.
    static int ratingLevel(const std::optional<SearchPredicates>& predicates);

    void updateFilterMenu();
    void updateRatingMenu();

private:
    void runFilterItem(int tag);
    std::optional<SearchPredicates> currentPredicates() const;

    LibrarySplitViewController& split_;
    QMenu* filter_ = nullptr;
    QMenu* rating_ = nullptr;
};

} // namespace app
