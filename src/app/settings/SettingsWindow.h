#pragma once

#include <QWidget>

#include <functional>

class QTabWidget;

namespace hostkit {
class PDFHandlers;
}
namespace platform {
class ManagedObjectContext;
class UserDefaults;
} // namespace platform

namespace app {

// The settings window: the panes of its one list, each made once with the
// window. Closing it only hides it; the panes read and write the settings directly, so nothing
// is saved on closing.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        platform::UserDefaults& defaults;
        const hostkit::PDFHandlers& handlers;
        // The library's view context, for the e-mail recipients.
        std::function<platform::ManagedObjectContext&()> viewContext;
        // What "Install" of the browser extension pane does; empty opens the browser's page.
        std::function<void()> installExtension = {};
    };
    explicit SettingsWindow(Sources sources, QWidget* parent = nullptr);

    QTabWidget& panes() const { return *panes_; }
    // Shows the pane of that title, or the first one.
    void showPane(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    // Esc closes the window. A key press, not a shortcut: an open drop-down list takes its Esc
    // first (and closes), where a shortcut would see the key after the list had closed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paneShown(int index);

    QTabWidget* panes_;
    QWidget* browserExtension_ = nullptr;
};

} // namespace app
