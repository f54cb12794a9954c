#pragma once

#include <QApplication>

#include <functional>

namespace platform {
class StoreError;
}

namespace app {

// The application object. A store error that a slot, a timer or a queued call lets through (every
// one is delivered through notify, a queued call as a QMetaCallEvent) is caught here and handed to
// the store error handler instead of ending the program: the event it came with counts as not
// handled, and the event loop goes on. Qt's widgets do not unwind their own state past an
// exception, so the sites that can meet one (a menu command reading the library) still catch it
// themselves; this is the wall behind them.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // Told of each store error caught; the error is only logged without one.
    void setStoreErrorHandler(std::function<void(const platform::StoreError&)> handler);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(const platform::StoreError&)> storeErrorHandler_;
};

} // namespace app
