#include "app/exchange/WorkProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace app {

WorkProgress::WorkProgress(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , label_(new QLabel(this)) {
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(360);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0); // moves while the main thread is free, stands while it works
    bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar);
}

void WorkProgress::step(const QString& text) {
    label_->setText(text);
    if (!isVisible()) {
        show();
        // Mapped and drawn before the work begins, and so are the windows a panel covered.
        QGuiApplication::sync();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Painted now: the main thread may not come back to its event loop for seconds.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->repaint();
}

QString WorkProgress::text() const {
    return label_->text();
}

} // namespace app
