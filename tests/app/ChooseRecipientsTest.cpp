/*
 * Exercises the email recipients chooser at three levels: the view model alone, the window driven
 * by simulated mouse clicks, and the table controller that opens the window. The fixture stores
 * recipients, builds the view model under test, and records what its callback receives when the
 * user proceeds. Tests then compare the recorded calls and the rows, written as short strings,
 * with what was stored. Those that click wait for the window to become active first.
 */
#include "SharingFixture.h"

#include "app/window/ChooseRecipientsWindow.h"
#include "app/window/EmailRecipientsViewModel.h"

#include "app/model/LibraryQueries.h"
#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using app::EmailRecipient;
using app::EmailRecipientsViewModel;

namespace {

class ChooseRecipients : public SharingFixture {
protected:
    struct Call {
        QStringList addresses;
        bool attachments;
    };

    // The callback captures this and writes to calls, so a model made here must not outlive the
    // fixture; the tests keep theirs in locals.
    std::unique_ptr<EmailRecipientsViewModel> model() {
        return std::make_unique<EmailRecipientsViewModel>(
            [this](const QStringList& addresses, bool attachments) {
                calls.append({addresses, attachments});
            },
            app::recipientsSortedByLabel(*context), context);
    }

    static QStringList rows(const EmailRecipientsViewModel& model) {
        QStringList shown;
        for (const EmailRecipient& row : model.recipients())
            shown << row.name + u'/' + row.email +
                         (row.selected ? QStringLiteral("/x") : QString());
        return shown;
    }

    // With no position given, the click lands in the centre of the row's widget. The row must
    // exist, since item() returns null for an index out of range.
    static void click(app::ChooseRecipientsWindow& window, int row) {
        QTest::mouseClick(window.list()->itemWidget(window.list()->item(row)), Qt::LeftButton);
    }

    QList<Call> calls;
};

TEST_F(ChooseRecipients, FirstRowsListEveryRecipientAndReloadsKeepOnlyAddresses) {
    recipient(QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    recipient(std::nullopt, QStringLiteral("nolabel@example.org"));
    recipient(QStringLiteral("Ann"), std::nullopt);
    std::unique_ptr<EmailRecipientsViewModel> chooser = model();
    // The recipient without a label is shown as Untitled but comes ahead of Ann, so the order
    // follows the missing label and not the shown word.
    EXPECT_EQ(rows(*chooser),
              QStringList({"Untitled/nolabel@example.org", "Ann/", "Bob/bob@example.org"}));

    chooser->toggleSelection(chooser->recipients()[2]);
    chooser->toggleSelection({"Nobody", "none@example.org", false}); // no such row
    chooser->setIncludeAttachments(false);
    EXPECT_EQ(rows(*chooser).last(), "Bob/bob@example.org/x");

    // Becoming active reads the store again: ticks go, the switch stays.
    platform::NotificationCenter::defaultCenter().post(
        common::notification::chooseRecipientsBecameKey());
    // The reload drops Ann, who has no address, and gives the nameless recipient an empty name
    // where the first rows had Untitled.
    EXPECT_EQ(rows(*chooser), QStringList({"/nolabel@example.org", "Bob/bob@example.org"}));
    EXPECT_FALSE(chooser->includeAttachments());
}

TEST_F(ChooseRecipients, ProceedCancelAndTheSameWindowShownAgain) {
    recipient(QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    recipient(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    app::ChooseRecipientsWindow window(model());
    EXPECT_EQ(window.windowTitle(), "Choose Email Recipients");
    EXPECT_EQ(window.size(), QSize(500, 500));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Row 1 is ticked before row 0, yet the callback gets Ann before Bob: addresses follow row
    // order, not click order.
    click(window, 1);
    click(window, 0);
    EXPECT_EQ(window.list()
                  ->itemWidget(window.list()->item(1))
                  ->findChild<QLabel*>("tick")
                  ->property("selected"),
              true);
    // One click switches attachments off, so the switch must have started on.
    QTest::mouseClick(window.attachmentsSwitch(), Qt::LeftButton);
    QTest::mouseClick(window.proceedButton(), Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].addresses, QStringList({"ann@example.org", "bob@example.org"}));
    EXPECT_FALSE(calls[0].attachments);
    EXPECT_FALSE(window.isVisible());

    // Shown again: the rows follow the store, nothing ticked, the switch as it was left.
    recipient(QStringLiteral("Cat"), QStringLiteral("cat@example.org"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(rows(window.model()),
              QStringList({"Ann/ann@example.org", "Bob/bob@example.org", "Cat/cat@example.org"}));
    EXPECT_EQ(window.list()->count(), 3);
    EXPECT_FALSE(window.attachmentsSwitch()->isChecked());
    QTest::mouseClick(window.proceedButton(), Qt::LeftButton); // nothing ticked
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].addresses.isEmpty());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    click(window, 2);
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    // Row 2 was ticked, but cancelling hides the window without a callback, so the count stays at
    // two.
    EXPECT_EQ(calls.size(), 2);
    EXPECT_FALSE(window.isVisible());
}

// Recipients come back from backups and imports: a name or address is shown as written.
TEST_F(ChooseRecipients, MarkupInANameOrAddressShowsAsWritten) {
    const QString name = QStringLiteral("<b>Eve</b> <img src=\"/tmp/a.png\">");
    const QString email = QStringLiteral("<i>eve</i>@example.org");
    recipient(name, email);
    app::ChooseRecipientsWindow window(model());
    // The rows are there straight after construction, so the window is never shown here.
    QWidget* row = window.list()->itemWidget(window.list()->item(0));
    for (const auto& [objectName, text] : {std::pair{"name", name}, std::pair{"email", email}}) {
        const auto* label = row->findChild<QLabel*>(objectName);
        ASSERT_TRUE(label) << objectName;
        // As markup the label would be only as wide as "Eve" or "eve@example.org".
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text))
            << objectName;
    }
}

TEST_F(ChooseRecipients, TheTableControllerMakesItsChooserOnce) {
    recipient(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    select({sharedPaper("Linked", "https://example.org/l", false)});
    controller->shareSelectionByEmail();
    // The address is kept to tell a reused window from a new one. close() must only hide it, as
    // first is used again below.
    app::ChooseRecipientsWindow* first = &controller->chooseRecipientsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    first->close();
    controller->shareSelectionByEmail();
    EXPECT_EQ(&controller->chooseRecipientsWindow(), first);
    EXPECT_TRUE(first->isVisible());
    first->close();
}

} // namespace
