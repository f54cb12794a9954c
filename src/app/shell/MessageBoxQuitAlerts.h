#pragma once

#include "app/shell/QuitAlerts.h"

#include <functional>

class QWidget;

namespace app {

// The quit questions as modal message boxes over the window the lookup gives (none: free).
class MessageBoxQuitAlerts : public QuitAlerts {
public:
    explicit MessageBoxQuitAlerts(std::function<QWidget*()> parent = {});

    bool presentError(const QString& message) override;
    bool confirmQuitAnyway() override;

private:
    QWidget* parentWidget() const;

    std::function<QWidget*()> parent_;
};

} // namespace app
