/*
 * Offers a menu of operations after papers are dropped on another paper. The drop stores object
 * IDs and a weak reference to their context, and the menu opens on a later turn of the event loop.
 * Each command looks the papers up again from those IDs before handing them to paperops, so it
 * works on what still exists when the user chooses. A command does nothing when the destination or
 * all the sources are gone.
 */
#include "app/window/PaperDragMenuController.h"

#include "app/model/Paper.h"
#include "app/window/PaperOperations.h"

#include "common/PapersTableTexts.h"
#include "hostkit/AlternateMenuItems.h"
#include "platform/store/ManagedObjectContext.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace app {

namespace texts = common::texts;

PaperDragMenuController::PaperDragMenuController(QObject* parent)
    : QObject(parent) {}

// The pointer is null once a closed menu has deleted itself, and deleting null is harmless.
PaperDragMenuController::~PaperDragMenuController() {
    delete shown_;
}

void PaperDragMenuController::showMenu(const QList<Paper*>& sources, Paper& destination,
                                       QWidget* view, QPoint point) {
    // A destination without a context leaves the weak pointer empty. The lookups then find no
    // papers, and no menu opens.
    platform::ManagedObjectContext* context = destination.managedObjectContext();
    context_ =
        context ? context->weak_from_this() : std::weak_ptr<platform::ManagedObjectContext>();
    sources_.clear();
    for (const Paper* source : sources)
        if (source) sources_ << source->objectID();
    destination_ = destination.objectID();
    QPointer<QWidget> target(view);
    // A menu run inside the drop would hold the drag source waiting for the drop's answer.
    QTimer::singleShot(0, this, [this, target, point] {
        // The view may have been destroyed, or the papers deleted, between the drop and this turn.
        // The timer itself is tied to this object and does not fire after its destruction.
        if (!target || !hasPapers()) return;
        delete shown_;
        // Ownership passes from the unique_ptr to the menu itself, which deletes itself on
        // closing; shown_ then becomes null.
        shown_ = makeMenu().release();
        shown_->setAttribute(Qt::WA_DeleteOnClose);
        shown_->popup(target->mapToGlobal(point));
    });
}

std::unique_ptr<QMenu> PaperDragMenuController::makeMenu() {
    auto menu = std::make_unique<QMenu>();
    // Counts the papers that still exist: of two dropped papers with one deleted since, one is
    // left, so the menu uses the singular wording and offers the preprint update.
    const bool several = sourcePapers().size() > 1;
    connect(menu->addAction(texts::linkPaper(several)), &QAction::triggered, this,
            [this] { linkDraggedPaper(); });
    // This callback is passed without a receiver object that would disconnect it, so it checks
    // through a QPointer that the controller is still there.
    hostkit::addAlternateItem(
        *menu, texts::linkBothPapers(several),
        [self = QPointer(this)] {
            if (self) self->linkAllDraggedPapers();
        },
        QKeySequence());
    menu->addSeparator();
    connect(menu->addAction(texts::copyTags()), &QAction::triggered, this, [this] { copyTags(); });
    connect(menu->addAction(texts::copyPDFs()), &QAction::triggered, this, [this] { copyPDFs(); });
    if (!several) {
        menu->addSeparator();
        connect(menu->addAction(texts::updateFromPreprint()), &QAction::triggered, this,
                [this] { updateFromPreprint(); });
    }
    return menu;
}

// Keeps the order of the drop. The context is locked only during the lookup, so the returned
// pointers do not keep it alive.
QList<Paper*> PaperDragMenuController::sourcePapers() const {
    QList<Paper*> papers;
    const std::shared_ptr<platform::ManagedObjectContext> context = context_.lock();
    if (!context) return papers;
    for (const platform::ManagedObjectID& id : sources_)
        if (Paper* found = paper(*context, id)) papers << found;
    return papers;
}

Paper* PaperDragMenuController::destinationPaper() const {
    const std::shared_ptr<platform::ManagedObjectContext> context = context_.lock();
    return context && destination_ ? paper(*context, *destination_) : nullptr;
}

void PaperDragMenuController::linkDraggedPaper() {
    if (hasPapers()) paperops::appendLinksToNotes(*destinationPaper(), sourcePapers());
}

// Links the destination with each source in both directions, but not the sources with each other.
// Dropping A and B on D gives D links to A and B, and gives A and B a link to D each, in three
// calls that each announce changed notes.
void PaperDragMenuController::linkAllDraggedPapers() {
    if (!hasPapers()) return;
    Paper* destination = destinationPaper();
    const QList<Paper*> sources = sourcePapers();
    paperops::appendLinksToNotes(*destination, sources);
    for (Paper* source : sources)
        paperops::appendLinksToNotes(*source, {destination});
}

void PaperDragMenuController::copyTags() {
    if (hasPapers()) paperops::copyTags(*destinationPaper(), sourcePapers());
}

void PaperDragMenuController::copyPDFs() {
    if (hasPapers()) paperops::copyPDFs(*destinationPaper(), sourcePapers());
}

void PaperDragMenuController::updateFromPreprint() {
    const QList<Paper*> sources = sourcePapers();
    // The count is checked again because the method can be called without the menu, and the stored
    // papers may have changed since it was made.
    if (hasPapers() && sources.size() == 1)
        paperops::updateFromPreprint(*destinationPaper(), *sources.first());
}

} // namespace app
