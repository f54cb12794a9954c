/*
 * Builds the tabbed settings window from one table of titles and factory functions, run once each
 * in the constructor. Afterwards the window selects tabs by title and reacts to tab changes and to
 * being shown. Both of those events lead to the same step, which resizes the window when the
 * browser extension pane is in front.
 */
#include "app/settings/SettingsWindow.h"

#include "app/settings/FavouritesMenu.h"
#include "app/settings/SettingsEmailViewController.h"

#include "common/SettingsTexts.h"
#include "deskkit/WindowHelpers.h"
#include "settingspanes/SettingsAdvancedView.h"
#include "settingspanes/SettingsClipboardView.h"
#include "settingspanes/SettingsLibraryView.h"
#include "settingspanes/SettingsPDFsView.h"
#include "settingspanes/SettingsSafariView.h"

#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app {

namespace texts = common::settingstexts;

SettingsWindow::SettingsWindow(Sources sources, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , panes_(new QTabWidget(this)) {
    setWindowTitle(texts::windowTitle());
    setObjectName(QStringLiteral("settings"));
    // The one list of panes, in the order of the tabs.
    const struct {
        const QString& title;
        std::function<QWidget*()> make;
    } panes[] = {
        {texts::advancedTitle(),
         [&] { return new settingspanes::SettingsAdvancedView(sources.defaults); }},
        {texts::clipboardTitle(),
         [&] {
             return new settingspanes::SettingsClipboardView(
                 sources.defaults,
                 [&defaults = sources.defaults](const QString& key, const QString& fallback,
                                                QWidget* parent) {
                     // The clipboard pane may call this after the constructor has returned, so it
                     // captures the defaults object itself. The outer functions can capture the
                     // local sources by reference because they run before the constructor ends.
                     return new FavouritesMenu(defaults, key, fallback, {}, parent);
                 });
         }},
        {texts::libraryTitle(),
         [&] { return new settingspanes::SettingsLibraryView(sources.defaults); }},
        {texts::pdfsTitle(),
         [&] { return new settingspanes::SettingsPDFsView(sources.defaults, sources.handlers); }},
        {texts::browserExtensionTitle(),
         [&] {
             // The pane is also remembered here, so that paneShown() can recognise it by pointer,
             // whatever its tab's position.
             return browserExtension_ = new settingspanes::SettingsSafariView(
                        sources.defaults, sources.installExtension);
         }},
        {texts::emailTitle(),
         [&] { return new SettingsEmailViewController(sources.viewContext()); }},
    };
    for (const auto& pane : panes)
        panes_->addTab(pane.make(), pane.title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panes_);
    // Connected after the tabs are added, as adding the first one already changes the current tab.
    connect(panes_, &QTabWidget::currentChanged, this, &SettingsWindow::paneShown);
    resize(560, 420);
    // Closed from the keyboard as a settings window is: Esc (below) or Ctrl+W.
    deskkit::closeOnCtrlW(*this);
}

void SettingsWindow::showPane(const QString& title) {
    // Titles are compared exactly, and the first match wins.
    for (int index = 0; index < panes_->count(); ++index) {
        if (panes_->tabText(index) == title) {
            panes_->setCurrentIndex(index);
            return;
        }
    }
    panes_->setCurrentIndex(0);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    paneShown(panes_->currentIndex());
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Other keys go on to the base class, so that they keep their usual handling.
    if (event->matches(QKeySequence::Cancel))
        close();
    else
        QWidget::keyPressEvent(event);
}

void SettingsWindow::paneShown(int index) {
    // The browser extension pane asks for 600 by 400 each time it comes up; a hidden window's
    // pages have no size yet, so showing the window asks again.
    if (isVisible() && browserExtension_ && panes_->widget(index) == browserExtension_) {
        // Pending layout work is done first, so that the page size read below is current.
        layout()->activate();
        const QSize wanted(600, 400);
        // The window grows or shrinks by what the page lacks or has too much, which leaves room
        // for the tab bar and margins. If the window is 560 by 420 and the page 540 by 370, the
        // window becomes 620 by 450 and the page 600 by 400.
        resize(size() + wanted - browserExtension_->size());
    }
}

} // namespace app
