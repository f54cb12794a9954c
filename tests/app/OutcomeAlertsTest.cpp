// What the library window tells when work the user started comes back, pressed with the keys a
// user presses: an alert still open from an earlier export tells the latest one's failures, the
// end of a duplicate detection is told without holding the dialog open meanwhile, and Ctrl+,
// opens Settings.
#include "Library.h"
#include "ShellFakes.h"

#include "app/settings/SettingsWindow.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindow.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableView.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

constexpr int patience = 30'000;

// The visible alerts with that message.
QList<QMessageBox*> alertsSaying(const QString& message) {
    QList<QMessageBox*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget);
            alert && alert->isVisible() && alert->text() == message)
            found << alert;
    return found;
}

void closeAlerts() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            alert->close();
}

// Calls `answer` with the file dialog each time one is open, from inside whichever loop runs, in
// front of it or not; the poll ends with the object.
class DialogAnswer {
public:
    explicit DialogAnswer(std::function<void(QFileDialog&)> answer) {
        QObject::connect(&poll_, &QTimer::timeout, [answer = std::move(answer)] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget);
                    dialog && dialog->isVisible())
                    answer(*dialog);
        });
        poll_.start(10);
    }

private:
    QTimer poll_;
};

// The program's library window over its view context, and the application delegate behind its
// menus. What a test makes in the view context is deleted at the end.
class OutcomeAlertsTest : public Library {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        window.connectApplication(delegate);
        window.resize(1200, 800);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        closeAlerts();
        window.hide();
        for (platform::ManagedObject* object : std::as_const(made))
            if (object && !object->isDeleted()) view.deleteObject(object);
        view.processPendingChanges();
        QApplication::setQuitOnLastWindowClosed(true);
        Library::TearDown();
    }

    // A paper of the window's library whose PDF record has no file.
    app::Paper* paperWithoutItsFile(const QString& title) {
        auto* shown = view.insertObject<app::Paper>(app::Paper::entityName());
        shown->setTitle(title);
        auto* pdf = view.insertObject<app::PDF>(app::PDF::entityName());
        pdf->setPaper(shown);
        made << pdf << shown; // the record goes first, before its paper would take it along
        return shown;
    }

    // Opens the menu with Alt and its letter and picks the item with the arrow keys and Return.
    void choose(Qt::Key menuLetter, const QString& item) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, menuLetter, Qt::AltModifier);
        const auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        ASSERT_TRUE(QTest::qWaitFor(popup, patience));
        QAction* wanted = window.menuAction(item);
        ASSERT_TRUE(wanted);
        for (int presses = 0; popup()->activeAction() != wanted && presses < 40; ++presses)
            QTest::keyClick(popup(), Qt::Key_Down);
        ASSERT_EQ(popup()->activeAction(), wanted);
        QTest::keyClick(popup(), Qt::Key_Return);
    }

    platform::ManagedObjectContext& view =
        app::CoreDataStack::shared().persistentContainer().viewContext();
    QList<platform::ManagedObject*> made;
    QStringList journal;
    app::AppDelegate delegate{shelltest::recordingPorts(
        [this]() -> platform::ManagedObjectContext& { return *context; }, &journal)};
    app::MainWindow window;
};

} // namespace

// Two exports of other papers whose files are missing, the first one's alert left open: the one
// alert on screen names the second export's papers, and only them.
TEST_F(OutcomeAlertsTest, AnAlertLeftOpenTellsTheLatestExportsFailures) {
    const QString failed = QStringLiteral("Failed PDF Export");
    QTemporaryDir folder;
    const QList<app::Paper*> exports{paperWithoutItsFile(QStringLiteral("Tilt table first")),
                                     paperWithoutItsFile(QStringLiteral("Exercise second"))};
    view.processPendingChanges();
    app::LibraryArrayController& table =
        window.controller().libraryViewController()->libraryArrayController();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window.rearrangeObjects();
            return table.arrangedObjects().contains(exports[0]) &&
                   table.arrangedObjects().contains(exports[1]);
        },
        patience));
    const DialogAnswer intoTheFolder([&](QFileDialog& dialog) {
        dialog.setDirectory(folder.path());
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    for (app::Paper* paper : exports) {
        window.select(*paper);
        ASSERT_EQ(window.selectedPapers(), QList<app::Paper*>{paper});
        choose(Qt::Key_F, QStringLiteral("exportPDFs"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<QMessageBox*> shown = alertsSaying(failed);
                return shown.size() == 1 &&
                       shown.first()->informativeText().contains(*paper->title());
            },
            patience))
            << paper->title()->toStdString();
    }
    const QStringList told = alertsSaying(failed).first()->informativeText().split(u'\n');
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(told[0], QStringLiteral("The PDF files of these papers could not be exported:"));
    EXPECT_TRUE(told[2].startsWith(QStringLiteral("Exercise second: "))) << told[2].toStdString();
}

// Detect Duplicates, then at once Ctrl+Shift+I: the detection ends while the Import PDFs dialog is
// open. Its alert runs no loop of its own: the dialog's Cancel answers the first click, and the
// alert is still there afterwards, to be closed with OK.
TEST_F(OutcomeAlertsTest, TheEndOfADetectionIsToldWithoutHoldingTheDialogOpen) {
    const QString noneFound = QStringLiteral("No Duplicates Found");
    paper(QStringLiteral("One"))->supplementaryData()->setDoi(QStringLiteral("10.1000/a"));
    paper(QStringLiteral("Two"))->supplementaryData()->setDoi(QStringLiteral("10.1000/b"));
    context->save();

    bool alertOverTheDialog = false;
    bool alertModal = true;
    QElapsedTimer sinceCancel;
    const DialogAnswer cancelOnceTold([&](QFileDialog& dialog) {
        const QList<QMessageBox*> told = alertsSaying(noneFound);
        if (sinceCancel.isValid() || told.isEmpty()) return;
        alertOverTheDialog = true;
        alertModal = told.first()->isModal();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        sinceCancel.start();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    // An alert with a loop of its own would hold the dialog's loop until closed: it is closed
    // late, for the test to fail rather than wait.
    QTimer lateEnd;
    lateEnd.setSingleShot(true);
    QObject::connect(&lateEnd, &QTimer::timeout, [] {
        closeAlerts();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
    });
    lateEnd.start(2 * patience);
    choose(Qt::Key_L, QStringLiteral("detectDuplicates"));
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);

    EXPECT_TRUE(alertOverTheDialog);
    EXPECT_FALSE(alertModal);
    EXPECT_LT(sinceCancel.elapsed(), patience);
    const QList<QMessageBox*> told = alertsSaying(noneFound);
    ASSERT_EQ(told.size(), 1);
    QTest::keyClick(told.first(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alertsSaying(noneFound).isEmpty(); }, patience));
}

// Ctrl+, opens Settings from the library window, whichever of its fields has the focus.
TEST_F(OutcomeAlertsTest, CtrlCommaOpensSettings) {
    QWidget* table = window.controller().libraryViewController()->libraryTableView();
    table->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, patience));
    QTest::keyClick(table, Qt::Key_Comma, Qt::ControlModifier);
    app::SettingsWindow* settings = delegate.preferencesWindowController();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }, patience));
    settings->close();
}
