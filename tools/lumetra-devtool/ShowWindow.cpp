#include "Command.h"

#include "aboutkit/AboutController.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/AboutDelegate.h"
#include "hostkit/FirstLaunchDialog.h"
#include "hostkit/ImportStatusView.h"
#include "hostkit/ImportStatusViewModel.h"
#include "hostkit/PDFHandlers.h"
#include "platform/defaults/UserDefaults.h"

#include <QApplication>
#include <QTextStream>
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
        model.addHTML(arguments.value(1, QStringLiteral("0")).toInt());
        if (arguments.value(2) == u"all") {
            model.addParsing();
            model.addPDF();
        }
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
        return dialog.exec() == QDialog::Accepted ? 0 : 1;
    }
    if (which == u"settings") {
        app::SettingsWindow window(app::SettingsWindow::Sources{
            platform::UserDefaults::standard(), hostkit::PDFHandlers::shared(), {}});
        window.showPane(arguments.value(1));
        window.show();
        return QApplication::exec();
    }
    QTextStream(stderr) << "usage: lumetra-devtool show-window about | import-status [COUNT [all]] "
                           "| setup | settings [PANE]\n";
    return 2;
}

devtool::Registration registration{
    "show-window", "show the about box, the import status, the Setup window or the settings window",
    run};

} // namespace
