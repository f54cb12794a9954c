/*
 * Checks that a title containing markup reads in a tooltip exactly as it was written, in the
 * papers table and in the advanced find results. Both tests take the tooltip text given to Qt and
 * pass it through readAsTooltip before comparing, so the text itself may be escaped as long as the
 * reader sees the title.
 */
#include "PapersTableFixture.h"

#include "app/find/AdvancedFindResultsModel.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace {

// A title a crafted page could carry: as markup it would show "Drosophila" and read the file.
const QString kMarkedUpTitle = QStringLiteral("<i>Drosophila</i> sleep <img src=\"/dev/zero\">");

// What a user reads in a tooltip of that text: Qt renders a tooltip that looks like markup.
QString readAsTooltip(const QString& tip) {
    // A title handed over raw would count as rich text and lose its tags below, so the comparison
    // would fail.
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

using TitleTooltips = PapersTable;

TEST_F(TitleTooltips, ATitleWithMarkupShowsAsWrittenWhenHoveredInThePapersTable) {
    app::Paper* item = paper(kMarkedUpTitle);
    select({item});
    app::PapersTableView* table = library->libraryTableView();
    library->view()->resize(900, 300);
    library->view()->show();
    // The cell's rectangle and its global position mean something only once the window is laid out
    // and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(library->view()));
    const QRect cell =
        table->visualRect(table->model()->index(row(item), app::PapersTableModel::Title));
    ASSERT_TRUE(cell.isValid());
    // Item views handle tooltip events on their viewport, so the position is in its coordinates
    // and the event goes there.
    QHelpEvent hover(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &hover);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(readAsTooltip(QToolTip::text()), kMarkedUpTitle);
    // The tooltip is shared by the application and could otherwise still be visible in a later
    // test.
    QToolTip::hideText();
}

TEST_F(TitleTooltips, ATitleWithMarkupShowsAsWrittenInAdvancedFindResults) {
    app::AdvancedFindResultsModel model;
    model.setResults({paper(kMarkedUpTitle)});
    const QModelIndex title = model.index(0, app::AdvancedFindResultsModel::TitleColumn);
    EXPECT_EQ(title.data(Qt::DisplayRole).toString(), kMarkedUpTitle);
    EXPECT_EQ(readAsTooltip(title.data(Qt::ToolTipRole).toString()), kMarkedUpTitle);
}

} // namespace
