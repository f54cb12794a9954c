#include "TestEnvironment.h"

#include "app/shell/Application.h"
#include "app/shell/SaveFailureAlert.h"

// The application's tests run under its own application object, as the program does: a store
// error that reaches the event loop is told, not the end of the run.
std::unique_ptr<QApplication> testsupport::makeApplication(int& argc, char** argv) {
    auto application = std::make_unique<app::Application>(argc, argv);
    app::alertOnUnhandledStoreErrors(*application);
    return application;
}
