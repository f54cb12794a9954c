#pragma once

#include "aboutkit/AboutDelegateProtocol.h"
#include "basekit/Bundle.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace aboutkit {

// The about box's content: the icon with the credits below it on the left; on the right the
// name and version, the two descriptions, and a footer with the copyright and the maker's link.
// While the pointer is over the name, the version gives way to the build number and date.
class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(std::shared_ptr<AboutDelegateProtocol> delegate,
                       basekit::Bundle bundle = basekit::Bundle::main(), QWidget* parent = nullptr);

    bool showBuildNumber() const { return showBuildNumber_; }
    void setShowBuildNumber(bool show);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeLeftColumn();
    QWidget* makeRightColumn();
    void updateVersion();

    std::shared_ptr<AboutDelegateProtocol> delegate_;
    basekit::Bundle bundle_;
    bool showBuildNumber_ = false;
    QWidget* titleRow_ = nullptr;
    QLabel* version_ = nullptr;
};

} // namespace aboutkit
