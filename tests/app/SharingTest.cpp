#include "FailureAlerts.h"
#include "SharingFixture.h"

#include "app/window/ChooseRecipientsWindow.h"
#include "app/window/Sharing.h"
#include "app/window/XdgEmailComposer.h"

#include "platform/log/Logger.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

namespace {

class Sharing : public SharingFixture {
protected:
    // The controller lives in the base class and so is destroyed after the composer it points to;
    // nothing may be composed during destruction.
    Sharing() { controller->setMailComposer(&composer); }
    RecordingComposer composer;
};

// Through the real program path: the mail program found on PATH, run with an argument list.
class SharingByXdgEmail : public SharingFixture {
protected:
    SharingByXdgEmail() { controller->setMailComposer(&mail); }
    // The stand-in has written its record; let it end, so no run outlives the test.
    void TearDown() override {
        // Processes are children of the composer, so an empty child list means that none is left.
        // The wait is bounded at 20 seconds, and the check after the loop turns a timeout into a
        // test failure instead of a hang.
        QElapsedTimer timer;
        timer.start();
        while (!mail.findChildren<QProcess*>().isEmpty() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // Deferred deletions are sent explicitly, because processEvents outside a running
            // event loop can leave them queued and the child list would then never empty.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(mail.findChildren<QProcess*>().isEmpty());
        SharingFixture::TearDown();
    }

    // Declared before the composer, whose callback appends to it, so that it is built first and
    // destroyed last.
    QList<QUrl> opened;
    app::XdgEmailComposer mail{[this](const QUrl& url) {
        opened << url;
        return true;
    }};
};

// Each entry is the title with its year, the link on a line of its own if there is one, and a
// blank line; one more newline ends the body. The year is the fixture's default. The fourth
// selected paper, with neither link nor PDF, has no entry.
const QString papersBody = QStringLiteral("Same title (2021)\nhttps://example.org/a\n\n"
                                          "Same title (2021)\n\n"
                                          "Link only (2021)\nhttps://example.org/c\n\n\n");

TEST_F(SharingByXdgEmail, ThreePapersGiveSubjectBodyAndTwoAttachmentsInTheirOwnFolders) {
    FakeXdgEmail program;
    select({sharedPaper("Same title", "https://example.org/a", true),
            sharedPaper("Same title", std::nullopt, true),
            sharedPaper("Link only", "https://example.org/c", false),
            sharedPaper("Neither link nor PDF", std::nullopt, false)});

    controller->shareSelectionByEmail(); // no stored recipient: composes at once

    const std::optional<QStringList> arguments = program.arguments();
    ASSERT_TRUE(arguments);
    // Five arguments carry the options, subject and body, and each of the two PDFs adds a pair: 5
    // + 2 × 2 = 9. The fatal check also guards the indexes up to 8 used below.
    ASSERT_EQ(arguments->size(), 9) << arguments->join(u'|').toStdString();
    EXPECT_EQ(
        arguments->mid(0, 5),
        QStringList({"--utf8", "--subject", "Shared papers from Lumetra", "--body", papersBody}));
    EXPECT_EQ((*arguments)[5], "--attach");
    EXPECT_EQ((*arguments)[7], "--attach");
    const QFileInfo first((*arguments)[6]), second((*arguments)[8]);
    EXPECT_EQ(first.fileName(), "Same title.pdf");
    EXPECT_EQ(second.fileName(), "Same title.pdf");
    // Two papers share a title and so a file name; in one folder the second PDF would collide with
    // the first.
    EXPECT_NE(first.absolutePath(), second.absolutePath());
    EXPECT_TRUE(first.exists() && second.exists());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SharingByXdgEmail, TickedRecipientsInLabelOrderAndNoOptionLikeAddress) {
    FakeXdgEmail program;
    recipient(QStringLiteral("Zoe"), QStringLiteral("zoe@example.org"));
    // Passed on as it is, this address would reach the program looking like an option.
    recipient(QStringLiteral("Dash"), QStringLiteral("--help"));
    recipient(QStringLiteral("Amy"), QStringLiteral("amy@example.org"));
    recipient(QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    select({sharedPaper("Linked", "https://example.org/l", true)});

    controller->shareSelectionByEmail();
    app::ChooseRecipientsWindow& chooser = controller->chooseRecipientsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser)); // the rows are read again by now
    QListWidget* rows = chooser.list();
    ASSERT_EQ(rows->count(), 4); // Amy, Bob, Dash, Zoe
    for (int row : {3, 2, 0})    // Zoe, Dash, Amy, ticked out of order
        QTest::mouseClick(rows->itemWidget(rows->item(row)), Qt::LeftButton);
    // The selected paper has a PDF, so the missing --attach below is the effect of this switch.
    chooser.attachmentsSwitch()->setChecked(false);
    // Capturing has to start before the click, as the address is dropped while that click is
    // handled.
    platform::LogCapture log;
    QTest::mouseClick(chooser.proceedButton(), Qt::LeftButton);

    const std::optional<QStringList> arguments = program.arguments();
    ASSERT_TRUE(arguments);
    // Skips the five fixed arguments, leaving the addresses. Bob was not ticked and Dash was left
    // out, so Amy and Zoe remain, in label order although Zoe was clicked first.
    EXPECT_EQ(arguments->mid(5), QStringList({"amy@example.org", "zoe@example.org"}));
    EXPECT_FALSE(arguments->contains("--attach"));
    EXPECT_TRUE(log.contains("Leaving out an e-mail address that begins with \"-\": \"--help\""));
    EXPECT_FALSE(chooser.isVisible());
}

// No e-mail program (xdg-email's exit code 3): logged, and told once however often it is tried.
TEST_F(SharingByXdgEmail, AFailingMailProgramIsLoggedAndShownOnce) {
    FakeXdgEmail program(true, 3);
    closeAlerts(); // another test's alert is not this one's
    platform::LogCapture log;
    select({sharedPaper("Linked", "https://example.org/l", false)});
    controller->composeEmail({}, false);
    controller->composeEmail({}, false);
    ASSERT_TRUE(program.arguments());
    QElapsedTimer timer;
    timer.start();
    const auto failures = [&log] {
        const auto records = log.records();
        return std::count_if(records.begin(), records.end(), [](const auto& record) {
            return record.text == QStringLiteral("xdg-email failed with exit code 3");
        });
    };
    while ((failures() < 2 || !mail.findChildren<QProcess*>().isEmpty()) && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(log.contains("xdg-email failed with exit code 3"));
    EXPECT_EQ(shownAlerts(), QStringList{"Unable to Compose E-mail"});
    closeAlerts();
}

TEST_F(SharingByXdgEmail, WithoutTheProgramTheOpenerGetsAMailtoLink) {
    FakeXdgEmail absent(false);
    // Title and link hold characters that have a meaning in a query. Left unescaped, the first "&"
    // would cut the body off after "Fish ".
    select({sharedPaper("Fish & chips = 100%?", "https://example.org/q?a=1&b=2", true)});
    controller->composeEmail({QStringLiteral("a@example.org"), QStringLiteral("b@example.org")},
                             true);
    ASSERT_EQ(opened.size(), 1);
    const QUrl link = opened.first();
    EXPECT_EQ(link.scheme(), "mailto");
    EXPECT_EQ(link.path(), "a@example.org,b@example.org");
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Shared papers from Lumetra");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              "Fish & chips = 100%? (2021)\nhttps://example.org/q?a=1&b=2\n\n\n");
    // The paper's PDF adds no item either: the link carries the subject and the body alone.
    EXPECT_EQ(query.queryItems().size(), 2); // the body's "&" and "=" split nothing
}

TEST_F(Sharing, OnlyOneToTenShareablePapersShare) {
    const auto papers = [this](int shareable, int neither) {
        QList<app::Paper*> made;
        for (int i = 0; i < shareable; ++i)
            made << sharedPaper(QStringLiteral("Paper %1").arg(i),
                                QStringLiteral("https://example.org/%1").arg(i), false);
        for (int i = 0; i < neither; ++i)
            made << sharedPaper(QStringLiteral("Bare %1").arg(i), std::nullopt, false);
        return made;
    };
    // The limit counts shareable papers, not selected rows: ten with two bare ones make twelve
    // rows and still share, while eleven shareable ones do not.
    const struct {
        const char* name;
        int shareable, neither;
        bool shared;
    } cases[] = {
        {"none selected", 0, 0, false},
        {"only papers without link or PDF", 0, 3, false},
        {"one", 1, 0, true},
        {"ten and two bare ones", 10, 2, true},
        {"eleven", 11, 0, false},
    };
    for (const auto& c : cases) {
        // Papers of earlier cases stay in the library, but each case replaces the selection and
        // starts with no messages, so the counts below belong to that case alone.
        composer.messages.clear();
        select(papers(c.shareable, c.neither));
        controller->composeEmail({}, true);
        EXPECT_EQ(composer.messages.size(), c.shared ? 1 : 0) << c.name;
        // A null menu is the sign that the selection cannot be shared; otherwise the test owns the
        // menu and deletes it.
        const std::unique_ptr<QMenu> menu(controller->sharingMenu(nullptr));
        EXPECT_EQ(menu != nullptr, c.shared) << c.name;
    }
    // A row that is no paper spoils the whole selection.
    app::Paper* linked = sharedPaper("Linked", "https://example.org/x", false);
    const QList<platform::ManagedObject*> mixed = {linked, linked->supplementaryData()};
    // The linked paper alone would be shareable, as the case "one" shows, so the refusal comes
    // from the second object.
    EXPECT_FALSE(app::sharingItems(mixed, false));
}

TEST_F(Sharing, TheShareMenuMailsWithItsOwnSubjectAndCopiesBodyAndFiles) {
    select({sharedPaper("With PDF", "https://example.org/p", true),
            sharedPaper("Without PDF", "https://example.org/n", false)});
    std::unique_ptr<QMenu> menu(controller->sharingMenu(nullptr));
    ASSERT_TRUE(menu);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "E-mail");
    EXPECT_EQ(items[1]->text(), "Copy");

    items[0]->trigger();
    ASSERT_EQ(composer.messages.size(), 1);
    // Refers into the recorder's list, so nothing more may be composed while it is in use: an
    // append could move the messages. The Copy action below is compared against it.
    const app::MailComposer::Message& message = composer.messages.first();
    EXPECT_EQ(message.subject, "Papers shared from Lumetra");
    EXPECT_TRUE(message.recipients.isEmpty());
    EXPECT_EQ(message.body, "With PDF (2021)\nhttps://example.org/p\n\n"
                            "Without PDF (2021)\nhttps://example.org/n\n\n\n");
    ASSERT_EQ(message.attachments.size(), 1);
    EXPECT_EQ(message.attachments.first().fileName(), "With PDF.pdf");

    items[1]->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->urls(), message.attachments);
    // The copied text is the mail's body followed by the encoded file URL on its own line, one
    // line here for the single PDF.
    EXPECT_EQ(copied->text(),
              message.body + message.attachments.first().toString(QUrl::FullyEncoded) + "\n");
}

TEST_F(Sharing, TheEmailCommandAsksForRecipientsOnlyWhenSomeAreStored) {
    select({sharedPaper("Linked", "https://example.org/l", true)});
    controller->shareSelectionByEmail();
    ASSERT_EQ(composer.messages.size(), 1);
    EXPECT_EQ(composer.messages.first().subject, "Shared papers from Lumetra");
    EXPECT_EQ(composer.messages.first().attachments.size(), 1);

    recipient(QStringLiteral("Amy"), QStringLiteral("amy@example.org"));
    controller->shareSelectionByEmail();
    // Still the one message from the first call: with a recipient stored, the command opens the
    // window and composes nothing yet.
    EXPECT_EQ(composer.messages.size(), 1);
    EXPECT_TRUE(controller->chooseRecipientsWindow().isVisible());
    controller->chooseRecipientsWindow().close();
}

} // namespace
