#include "app/shell/MainWindow.h"
#include "basekit/Bundle.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const auto& bundle = basekit::Bundle::main();
    QApplication::setApplicationName(bundle.applicationName().value_or(QStringLiteral("Lumetra")));
    QApplication::setApplicationVersion(bundle.releaseVersionNumber().value_or(QString()));
    QApplication::setDesktopFileName(QStringLiteral("lumetra"));

    app::MainWindow window;
    window.show();
    return application.exec();
}
