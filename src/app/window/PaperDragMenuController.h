#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "platform/store/ManagedObjectID.h"

#include <memory>
#include <optional>

class QWidget;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// The menu that opens when papers of the library are dropped onto another paper: link them
// through their notes, copy tags or PDFs, or take over a single preprint's reading state. The
// papers of the last menu are kept until the next one replaces them.
class PaperDragMenuController : public QObject {
    Q_OBJECT
public:
    explicit PaperDragMenuController(QObject* parent = nullptr);
    ~PaperDragMenuController() override;

    // Stores the papers and opens the menu at the point of the view on the next turn of the
    // event loop, once the drop that asked for it has returned.
    void showMenu(const QList<Paper*>& sources, Paper& destination, QWidget* view, QPoint point);
    // The menu for the stored papers, made afresh; the caller owns it.
    std::unique_ptr<QMenu> makeMenu();
    // The menu on screen, while it is open.
    QMenu* shownMenu() const { return shown_; }

    void linkDraggedPaper();
    void linkAllDraggedPapers();
    void copyTags();
    void copyPDFs();
    void updateFromPreprint();

    // The stored papers as they are now: one deleted since the drop is left out.
    QList<Paper*> sourcePapers() const;
    Paper* destinationPaper() const;

private:
    bool hasPapers() const { return destinationPaper() && !sourcePapers().isEmpty(); }

    // Kept by ID, so that a paper deleted while the menu is open is not touched.
    std::weak_ptr<platform::ManagedObjectContext> context_;
    QList<platform::ManagedObjectID> sources_;
    std::optional<platform::ManagedObjectID> destination_;
    QPointer<QMenu> shown_;
};

} // namespace app
