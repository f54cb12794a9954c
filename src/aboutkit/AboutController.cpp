/*
 * Fills the about box, replaces its content when the delegate changes, and sets up the window on
 * first showing. The constructor passes its delegate through setDelegate, so view_ points to a
 * view from then on. The first show event leads to configureWindow, whose button calls
 * showUserGuide, and that hands the address to openUrl_.
 */
#include "aboutkit/AboutController.h"

#include "common/DesktopTexts.h"
#include "deskkit/Workspace.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace aboutkit {

namespace {

void assertMainThread() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

AboutController::AboutController(std::shared_ptr<AboutDelegateProtocol> delegate,
                                 basekit::Bundle bundle, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , bundle_(std::move(bundle))
    , openUrl_([](const QUrl& url) { return deskkit::Workspace::shared().open(url); }) {
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(preferredSize);
    // Needs the layout installed above, because setDelegate places the view through layout().
    setDelegate(std::move(delegate));
}

void AboutController::setDelegate(std::shared_ptr<AboutDelegateProtocol> delegate) {
    assertMainThread();
    delegate_ = std::move(delegate);
    auto* fresh = new AboutView(delegate_, bundle_, this);
    if (view_) {
        delete layout()->replaceWidget(view_, fresh); // the old item is ours to free
        // replaceWidget only takes the old view out of the layout; it stays a child of the box
        // until deleted.
        delete view_;
    } else {
        layout()->addWidget(fresh);
    }
    view_ = fresh;
}

void AboutController::showEvent(QShowEvent* event) {
    assertMainThread();
    QDialog::showEvent(event);
    configureWindow();
}

// Once per box: later showings neither move nor resize it, nor add a second button.
void AboutController::configureWindow() {
    if (hasConfiguredWindow_) return;
    hasConfiguredWindow_ = true;
    setFixedSize(preferredSize);
    setWindowTitle(QString());

    if (delegate_ && delegate_->userGuideURL()) {
        auto* button = new QPushButton(common::texts::userGuide(), this);
        button->setObjectName(QStringLiteral("helpButton"));
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        button->setFont(small);
        // Push buttons in a dialog are auto-default, so Return could otherwise open the guide.
        button->setAutoDefault(false);
        button->adjustSize();
        // Placed by hand, outside the layout: a button 90 wide in the 600 wide box starts at x =
        // 502. The fixed size and adjustSize must come first.
        button->move(width() - button->width() - 8, 6);
        button->raise();
        // A child added while its parent is being shown stays hidden until shown itself.
        button->show();
        connect(button, &QPushButton::clicked, this, &AboutController::showUserGuide);
    }
    if (screen()) move(screen()->availableGeometry().center() - rect().center());
}

void AboutController::showUserGuide() {
    assertMainThread();
    const auto url = delegate_ ? delegate_->userGuideURL() : std::nullopt;
    if (!url) return;
    close();
    openUrl_(*url);
}

} // namespace aboutkit
