#pragma once

#include "app/shell/QuitAlerts.h"

#include <functional>

class QWidget;

namespace app {

// The quit question as a modal message box over the window the lookup gives (none: free). Its
// default button is "Cancel": Return, pressed in haste, keeps the changes.
class MessageBoxQuitAlerts : public QuitAlerts {
public:
    explicit MessageBoxQuitAlerts(std::function<QWidget*()> parent = {});

    bool confirmQuitAnyway(const QString& reason) override;

private:
    QWidget* parentWidget() const;

    std::function<QWidget*()> parent_;
};

} // namespace app
