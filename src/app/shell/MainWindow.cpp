#include "app/shell/MainWindow.h"

#include "app/shell/PaperOpenActions.h"

#include "app/model/Paper.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/FilterMenus.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableView.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoManager.h"

#include "basekit/Loggers.h"
#include "common/FindTexts.h"
#include "common/ShellTexts.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace app {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Lumetra"));
    resize(1100, 700);
    // The window's controllers work on the view context: the library opens with the window.
    controller_ = new LibraryWindowController(
        *this, CoreDataStack::shared().persistentContainer().viewContext().shared_from_this(),
        this);

    QMenu* file = menuBar()->addMenu(common::texts::fileMenu());
    quitAction_ = file->addAction(common::texts::quitCommand());
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setMenuRole(QAction::QuitRole);

    // Undo and Redo act on the view context, where every edit in the window lands.
    QMenu* edit = menuBar()->addMenu(common::texts::editMenu());
    QAction* undo = edit->addAction(common::texts::undoCommand());
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = edit->addAction(common::texts::redoCommand());
    redo->setShortcut(QKeySequence::Redo);
    connect(edit, &QMenu::aboutToShow, this, [undo, redo] {
        platform::UndoManager* manager =
            CoreDataStack::shared().persistentContainer().viewContext().undoManager();
        undo->setEnabled(manager && manager->canUndo());
        redo->setEnabled(manager && manager->canRedo());
    });
    connect(undo, &QAction::triggered, this, [] {
        platform::UndoManager* manager =
            CoreDataStack::shared().persistentContainer().viewContext().undoManager();
        if (manager && manager->canUndo()) manager->undo();
    });
    connect(redo, &QAction::triggered, this, [] {
        platform::UndoManager* manager =
            CoreDataStack::shared().persistentContainer().viewContext().undoManager();
        if (manager && manager->canRedo()) manager->redo();
    });
    edit->addSeparator();
    advancedFind_ = edit->addAction(common::texts::advancedFindCommand());
    advancedFind_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));

    menuBar()->addMenu(controller_->filterMenus()->filterMenu());
    menuBar()->addMenu(controller_->filterMenus()->ratingMenu());

    debugMenu_ = menuBar()->addMenu(common::texts::debugMenu());
    refreshLibraryView_ = debugMenu_->addAction(common::texts::refreshLibraryView());
    addDummyPDF_ = debugMenu_->addAction(common::texts::addDummyPDF());
    createOrphanSupplementary_ = debugMenu_->addAction(common::texts::createOrphanSupplementary());
    debugMenu_->menuAction()->setVisible(false);
}

MainWindow::~MainWindow() = default;

void MainWindow::select(Paper& paper) {
    basekit::log::ui().logPublic(QStringLiteral("Select paper: ") + paper.description());
    controller_->select(paper);
}

void MainWindow::setOpener(Opener& opener) {
    controller_->libraryViewController()->setOpenHandler(
        [&opener](Paper& paper) { openPDF(opener, paper); });
}

void MainWindow::updateTags() {
    controller_->libraryViewController()->libraryArrayController().updateTags();
}

void MainWindow::rearrangeObjects() {
    controller_->libraryViewController()->libraryArrayController().rearrangeObjects();
}

void MainWindow::reloadData() {
    controller_->libraryViewController()->libraryTableView()->viewport()->update();
}

std::optional<QList<Paper*>> MainWindow::selectedPapers() const {
    return controller_->libraryViewController()->selectedPapers();
}

void MainWindow::showWindow() {
    show();
    raise();
    activateWindow();
}

void MainWindow::setBadgeText(const QString& badge) {
    setWindowTitle(badge.isEmpty() ? QStringLiteral("Lumetra")
                                   : QStringLiteral("Lumetra ") + badge);
}

void MainWindow::endEditing() {
    // Losing focus ends a field's editing and hands its text on.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeHandler_ && !closeHandler_()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace app
