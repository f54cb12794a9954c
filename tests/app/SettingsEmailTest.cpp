/*
 * Drives the email settings pane over an in-place table of recipients and compares what it shows
 * with what the contexts hold. Edits, additions and deletions go to the view context at once and
 * stay unsaved, so the tests read a second context to see what was really stored. Changes also
 * come from the other side, through a child context or an undo, and must appear in the table once
 * pending changes are processed.
 */
#include "Library.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Recipient.h"
#include "app/settings/RecipientsTableModel.h"
#include "app/settings/SettingsEmailViewController.h"

#include "platform/store/UndoManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

using app::Recipient;

class SettingsEmailTest : public Library {
protected:
    // Inserts into the view context without saving; a test that needs the recipient stored calls
    // save() itself.
    Recipient* recipient(const QString& label, const QString& email) {
        auto* made = context->insertObject<Recipient>(Recipient::entityName());
        made->setLabel(label);
        made->setEmail(email);
        return made;
    }

    // What the table shows, row by row: "label <email>".
    static QStringList rows(const app::SettingsEmailViewController& pane) {
        QStringList shown;
        const QAbstractItemModel& model = *pane.tableView().model();
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row, 0).data().toString() + " <" +
                         model.index(row, 1).data().toString() + ">";
        return shown;
    }

    // Takes the context as a parameter, so the same query can be put to the view context and to
    // one that sees just what was saved. A missing label shows as "-".
    static QStringList chooserLabels(platform::ManagedObjectContext& context) {
        QStringList labels;
        for (const Recipient* found : app::recipientsSortedByLabel(context))
            labels << found->label().value_or("-");
        return labels;
    }
};

} // namespace

// The three are inserted out of order, so the sorted rows can't come from the order of insertion.
TEST_F(SettingsEmailTest, SortedAtLoadAndEditsStayUnsavedInTheViewContext) {
    recipient("Zoe", "zoe@example.org");
    recipient("Ann", "ann@example.org");
    recipient("Mia", "mia@example.org");
    context->save();

    app::SettingsEmailViewController pane(*context);
    EXPECT_EQ(rows(pane), (QStringList{"Ann <ann@example.org>", "Mia <mia@example.org>",
                                       "Zoe <zoe@example.org>"}));

    // An address edited in place, as the user types it: unchecked, unsaved.
    QAbstractItemModel& model = *pane.tableView().model();
    // Row 1, column 1 is Mia's address, as the rows are sorted by label at this point.
    ASSERT_TRUE(model.setData(model.index(1, 1), "not an address", Qt::EditRole));
    EXPECT_EQ(rows(pane)[1], "Mia <not an address>");
    EXPECT_TRUE(context->hasChanges());

    // "+" starts editing the new recipient's name; what is typed there is offered by the
    // recipient chooser before any save.
    pane.show();
    QTest::mouseClick(pane.findChild<QAbstractButton*>("add"), Qt::LeftButton);
    auto* editor = pane.tableView().findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Bob");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits a Return later
    // The new row stays at the end although Bob sorts after Ann: the pane sorts when it loads, not
    // after an edit. The chooser runs its own sorted query, so there Bob comes second.
    EXPECT_EQ(rows(pane).last(), "Bob <>");
    EXPECT_EQ(chooserLabels(*context), (QStringList{"Ann", "Bob", "Mia", "Zoe"}));

    // "−" deletes the selected rows from the view context, still without saving.
    pane.tableView().selectRow(0);
    // Row 0 is Ann, so she leaves the table. The stored list below still has her and lacks Bob,
    // which shows that neither the deletion nor the addition was saved.
    QTest::mouseClick(pane.findChild<QAbstractButton*>("remove"), Qt::LeftButton);
    EXPECT_EQ(rows(pane), (QStringList{"Mia <not an address>", "Zoe <zoe@example.org>", "Bob <>"}));
    EXPECT_EQ(chooserLabels(*read()), (QStringList{"Ann", "Mia", "Zoe"})) << "nothing saved";
}

TEST_F(SettingsEmailTest, FollowsChildPushesAndUndo) {
    // Set before the pane is built, so that the pane's own changes can be undone.
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    recipient("Ann", "ann@example.org");
    context->save();
    app::SettingsEmailViewController pane(*context);
    // Clears what setting up the recipient recorded, leaving the later undo() nothing older than
    // the changes made from here on.
    context->undoManager()->removeAllActions();

    auto child = context->newChildContext();
    child->performAndWait([&] {
        auto* pushed = child->insertObject<Recipient>(Recipient::entityName());
        pushed->setLabel(QStringLiteral("Carl"));
        child->save();
    });
    // The child's save changes this context, but the table is checked only after the pending
    // changes have been processed.
    context->processPendingChanges();
    EXPECT_EQ(rows(pane), (QStringList{"Ann <ann@example.org>", "Carl <>"}));

    // A recipient added in the pane and undone leaves the table at once.
    pane.add();
    context->processPendingChanges();
    ASSERT_EQ(pane.tableView().model()->rowCount(), 3);
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_EQ(rows(pane), (QStringList{"Ann <ann@example.org>", "Carl <>"}));

    // An edit arriving from elsewhere shows in its row.
    child->performAndWait([&] {
        // Looks Ann up again inside the child, since a managed object belongs to the context it
        // was fetched from. The edit reaches the pane through the child's save.
        for (platform::ManagedObject* object : child->fetch(Recipient::fetchRequest()))
            if (auto* found = dynamic_cast<Recipient*>(object); found->label() == "Ann")
                found->setEmail(QStringLiteral("ann@example.net"));
        child->save();
    });
    context->processPendingChanges();
    EXPECT_EQ(rows(pane).first(), "Ann <ann@example.net>");
}
