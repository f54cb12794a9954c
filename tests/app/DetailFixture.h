#pragma once

#include "Library.h"

#include "app/detail/DetailEnvironment.h"
#include "app/detail/DetailTabViewController.h"
#include "deskkit/Workspace.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <memory>

// A detail pane on screen with recorders in place of the browser, the search field and the
// notes window.
class DetailFixture : public Library {
protected:
    DetailFixture()
        : workspace(
              std::make_shared<deskkit::DesktopEntryDirectory>(QStringList{}),
              [this](const QUrl& url) {
                  opened << url;
                  return true;
              },
              [this](const QUrl& url) {
                  revealed << url;
                  return true;
              }) {
        environment = std::make_shared<app::DetailEnvironment>();
        environment->workspace = &workspace;
        environment->focusSearchField = [this] { ++searchFieldFocused; };
        environment->showNotesWindow = [this](const QList<app::Paper*>& papers, app::Tag* tag) {
            notesShown << std::pair(papers, tag);
        };
        pane = std::make_unique<app::DetailTabViewController>(environment);
        pane->resize(480, 700);
    }
    void TearDown() override {
        pane.reset();
        Library::TearDown();
    }

    // Shown and active, so its fields can take the focus.
    void showPane() {
        pane->show();
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    }
    // The paper pushed in as the library window does.
    void showPaper(app::Paper* shown) { pane->setRepresentedObject(shown); }
    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    QList<QUrl> opened;
    QList<QUrl> revealed;
    deskkit::Workspace workspace;
    int searchFieldFocused = 0;
    QList<std::pair<QList<app::Paper*>, app::Tag*>> notesShown;
    std::shared_ptr<app::DetailEnvironment> environment;
    std::unique_ptr<app::DetailTabViewController> pane;
};
