#pragma once

#include "app/find/AdvancedFindEnvironment.h"

#include <QWidget>

namespace app {

class AdvancedFindViewController;

// The "Advanced Find" window: made once, hidden when closed, its frame kept in the settings
// under "AdvancedFindWindow".
class AdvancedFindWindowController : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedFindWindowController(AdvancedFindEnvironment environment,
                                          QWidget* parent = nullptr);
    AdvancedFindViewController* viewController() const { return viewController_; }
    // Shows the window and brings it to the front.
    void showWindow();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void saveFrame();

    AdvancedFindEnvironment environment_;
    AdvancedFindViewController* viewController_ = nullptr;
};

} // namespace app
