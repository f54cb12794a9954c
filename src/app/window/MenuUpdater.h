#pragma once

#include "app/model/ReadState.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class LibrarySplitViewController;
class Paper;

// The Paper, Recent, Template and Alternate Template menus. Each is rebuilt or re-marked from
// the papers table, the library and the settings just before it opens, so nothing is kept
// between openings. The Paper menu's items only show the selection's state here; the table's
// commands give them their actions.
class MenuUpdater : public QObject {
    Q_OBJECT
public:
    static constexpr int recentPaperCount = 10;
    static constexpr int recentTitleLength = 80;

    MenuUpdater(LibrarySplitViewController& split,
                std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent = nullptr);
    ~MenuUpdater() override;

    QMenu* paperMenu() const { return paper_; }
    QMenu* recentMenu() const { return recent_; }
    QMenu* templateMenu() const { return template_; }
    QMenu* alternateTemplateMenu() const { return alternateTemplate_; }
    // The Paper menu's items by tag: 1 read, 2 priority read, 3 open access.
    QAction* paperItem(int tag) const;

    // Item 1 and 2: all, none or some of the selection; item 3: the one selected paper's open
    // access flag, off for any other selection.
    static TriState paperItemState(int tag, const QList<Paper*>& selection);
    // QAction has no mixed state: a mixed item is unchecked and carries a partly checked box as
    // its icon, with the property "mixed" set.
    static bool isMixed(const QAction& item);
    // The ten papers opened last that have a DOI, the latest first.
    static QList<Paper*> recentlyOpenedPapers(platform::ManagedObjectContext& context);

    void updatePaperMenu();
    void updateRecentMenu();
    void updateTemplateMenu();
    void updateAlternateTemplateMenu();

    // The recent papers' actions fetch the list again: the index is its place in that list.
    void showRecentPaper(int index);
    void openRecentPaper(int index);

private:
    void updateTemplates(QMenu& menu, const QString& key, const QString& fallback);

    LibrarySplitViewController& split_;
    std::shared_ptr<platform::ManagedObjectContext> context_;
    QMenu* paper_ = nullptr;
    QMenu* recent_ = nullptr;
    QMenu* template_ = nullptr;
    QMenu* alternateTemplate_ = nullptr;
};

} // namespace app
