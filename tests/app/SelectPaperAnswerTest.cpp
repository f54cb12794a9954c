/*
 * Posts a paper through the notification centre and checks that the library window clears its
 * search and selects that paper. A value of the wrong type is posted first, to show that it leaves
 * the search alone.
 */
#include "FilterLibrary.h"

#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

namespace {

// "Select_Paper" from another window (Advanced Find's double click, the import) shows and
// selects the paper, even one the search hides; anything else under "Paper" is ignored.
TEST_F(FilterLibrary, SelectPaperNotificationSelectsThePaperInTheLibraryWindow) {
    QMainWindow window;
    auto controller = std::make_unique<app::LibraryWindowController>(window, context);
    window.show();
    // Filters the table so that "Cancer cells" is out of sight before it is asked for.
    QTest::keyClicks(controller->searchField(), QStringLiteral("sleep"));
    const auto post = [](const QVariant& value) {
        platform::NotificationCenter::defaultCenter().post(
            common::notification::selectPaper(), {{common::notification::key::paper(), value}});
    };
    post(QVariant(QStringLiteral("not a paper")));
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("sleep"));

    app::Paper* hidden = byTitle(QStringLiteral("Cancer cells"));
    // QVariant records the exact pointer type, so the paper is cast to the base class
    // ManagedObject before it is wrapped.
    post(QVariant::fromValue(static_cast<platform::ManagedObject*>(hidden)));
    EXPECT_EQ(controller->searchField()->text(), QString());
    app::PapersTableView& table = *controller->libraryViewController()->libraryTableView();
    const QModelIndexList rows = table.selectionModel()->selectedRows(app::PapersTableModel::Title);
    // Stops here on a wrong count, because rows[0] is read next.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].data().toString(), QStringLiteral("Cancer cells"));
    controller.reset();
}

} // namespace
