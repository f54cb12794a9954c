/*
 * Picks a window by the first argument, builds it with just the objects it needs, and blocks until
 * it is done. The about box, import status and settings branches run the application's event loop,
 * while the Setup dialog runs its own and turns its outcome into the exit status. The objects are
 * locals of their branch, so they live exactly as long as that loop. A missing or unknown name
 * falls through to the usage and status 2.
 */
#include "Command.h"

#include "aboutkit/AboutController.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AboutDelegate.h"
#include "app/stack/CoreDataStack.h"
#include "hostkit/FirstLaunchDialog.h"
#include "hostkit/ImportStatusView.h"
#include "hostkit/ImportStatusViewModel.h"
#include "hostkit/PDFHandlers.h"
#include "platform/defaults/UserDefaults.h"
#include "settingspanes/MacrosView.h"

#include <QApplication>
#include <QMenu>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows one of the desktop kit's windows until it is closed, so it can be looked at or grabbed.
int run(const QStringList& arguments) {
    const QString which = arguments.value(0);
    if (which == u"about") {
        aboutkit::AboutController box(std::make_shared<app::AboutDelegate>());
        box.show();
        return QApplication::exec();
    }
    if (which == u"import-status") {
        hostkit::ImportStatusViewModel model;
        // A count that is missing or not a number becomes 0.
        model.addHTML(arguments.value(1, QStringLiteral("0")).toInt());
        if (arguments.value(2) == u"all") {
            model.addParsing();
            model.addPDF();
        }
        // Declared after the model, so the window and the view it owns as its child are destroyed
        // before the model they were given.
        QWidget window;
        window.setWindowTitle(QStringLiteral("Import status"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new hostkit::ImportStatusView(model, &window));
        window.resize(220, 60);
        window.show();
        return QApplication::exec();
    }
    if (which == u"setup") {
        hostkit::FirstLaunchDialog dialog;
        // An accepted dialog gives 0, and a cancelled or closed one gives 1.
        return dialog.exec() == QDialog::Accepted ? 0 : 1;
    }
    if (which == u"settings") {
        // The context is passed as a function, so the shared stack is first asked for it here only
        // when the window calls that function.
        app::SettingsWindow window(app::SettingsWindow::Sources{
            platform::UserDefaults::standard(), hostkit::PDFHandlers::shared(),
            []() -> platform::ManagedObjectContext& {
                return app::CoreDataStack::shared().persistentContainer().viewContext();
            }});
        window.showPane(arguments.value(1));
        window.show();
        // --open-menus: the macros expanded and the shown favourites menu open, to be looked at.
        if (arguments.contains(QStringLiteral("--open-menus"))) {
            for (auto* macros : window.findChildren<settingspanes::MacrosView*>())
                macros->setExpanded(true);
            // Menus are placed by the buttons' screen positions, so this waits until the window
            // has been shown and laid out. Hidden buttons are passed over, and popup() returns at
            // once, which lets the loop go on.
            QTimer::singleShot(500, &window, [&window] {
                for (auto* button : window.findChildren<QToolButton*>(QStringLiteral("favourites")))
                    if (button->isVisible() && button->menu())
                        button->menu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
            });
        }
        return QApplication::exec();
    }
    QTextStream(stderr) << "usage: lumetra-devtool show-window about | import-status [COUNT [all]] "
                           "| setup | settings [PANE] [--open-menus]\n";
    return 2;
}

devtool::Registration registration{
    "show-window", "show the about box, the import status, the Setup window or the settings window",
    run};

} // namespace
