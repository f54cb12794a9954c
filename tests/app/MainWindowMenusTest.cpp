#include "Library.h"
#include "ShellFakes.h"

#include "aboutkit/AboutController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationActions.h"
#include "app/shell/MainWindow.h"

#include "common/SettingsTexts.h"
#include "common/ShellTexts.h"
#include "common/WindowTexts.h"
#include "deskkit/ModifierKeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

constexpr int patience = 5000;

// The library window as the program builds it, shown and active, closed without asking.
class MainWindowMenusTest : public Library {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        deskkit::resetModifierSource();
        window.hide();
        QApplication::setQuitOnLastWindowClosed(true);
        Library::TearDown();
    }

    static QMenu* openPopup() {
        const auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        return QTest::qWaitFor(popup, patience) ? popup() : nullptr;
    }

    app::MainWindow window;
    QStringList journal;
};

// Alt+F opens the File menu with Alt still held. Its items and their keys stay: New Blank Paper
// is an item of its own, and Ctrl+Shift+I imports after the menu is closed with Esc.
TEST_F(MainWindowMenusTest, AltFOpensTheFileMenuWithItsItemsAndTheirKeys) {
    QAction* import = window.menuAction(QStringLiteral("importPDFs"));
    QAction* blank = window.menuAction(QStringLiteral("addBlankPaper"));
    ASSERT_TRUE(import && blank);
    QSignalSpy imports(import, &QAction::triggered);

    deskkit::setModifierSource([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    QMenu* file = openPopup();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("&File"));
    QTest::keyPress(file, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(import->isVisible());
    EXPECT_TRUE(blank->isVisible());
    EXPECT_EQ(file->actions().indexOf(blank), file->actions().indexOf(import) + 1);
    QTest::keyRelease(file, Qt::Key_Alt);
    deskkit::resetModifierSource();
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, patience));
    QTest::keyClick(window.menuBar(), Qt::Key_Escape); // leaves the menu bar's keyboard mode

    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(imports.size(), 1);
}

// Edit's Cut, Paste and Select All act on the focused field, and are disabled for a read-only one.
TEST_F(MainWindowMenusTest, EditCommandsActOnTheFocusedField) {
    auto* field = new QLineEdit(QStringLiteral("BRCA1 variants"));
    window.setCentralWidget(field);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, patience));
    QMenu* edit = window.menuBar()->actions().at(1)->menu();
    ASSERT_NE(edit, nullptr);
    QStringList order;
    for (const QAction* item : edit->actions())
        if (!item->isSeparator()) order << item->text();
    EXPECT_EQ(order.mid(order.indexOf(QStringLiteral("Cu&t"))),
              (QStringList{"Cu&t", "Copy", "&Paste", "Delete", "Select &All"}));

    QAction* cut = window.menuAction(QStringLiteral("cut"));
    QAction* paste = window.menuAction(QStringLiteral("paste"));
    QAction* selectAll = window.menuAction(QStringLiteral("selectAll"));
    ASSERT_TRUE(cut && paste && selectAll);
    EXPECT_EQ(cut->shortcut(), QKeySequence(QKeySequence::Cut));
    selectAll->trigger();
    cut->trigger();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("BRCA1 variants"));
    paste->trigger();
    paste->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("BRCA1 variantsBRCA1 variants"));

    emit edit->aboutToShow();
    EXPECT_TRUE(cut->isEnabled() && paste->isEnabled() && selectAll->isEnabled());
    field->setReadOnly(true);
    emit edit->aboutToShow();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_TRUE(selectAll->isEnabled());
}

// With the focus on a widget inside a table (a button of a row in the papers table), Ctrl+A goes
// up to the table and selects every row: Edit › Select All is offered and does the same, while
// Cut, which no widget up there answers, is not.
TEST_F(MainWindowMenusTest, SelectAllReachesTheTableFromAWidgetInIt) {
    auto* table = new QTableView;
    table->setModel(new QStandardItemModel(3, 2, table));
    window.setCentralWidget(table);
    auto* button = new QPushButton(QStringLiteral("Notes"), table->viewport());
    button->show();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, patience));
    QMenu* edit = window.menuBar()->actions().at(1)->menu();
    QAction* selectAll = window.menuAction(QStringLiteral("selectAll"));
    QAction* cut = window.menuAction(QStringLiteral("cut"));
    ASSERT_TRUE(edit && selectAll && cut);
    emit edit->aboutToShow();
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(table->selectionModel()->selectedIndexes().size(), 6);
}

// Ctrl+, opens the settings from any window of the application, not only the library window.
TEST_F(MainWindowMenusTest, CtrlCommaOpensTheSettingsFromAnotherWindow) {
    QAction* settings = window.menuAction(QStringLiteral("showPreferencesWindow"));
    ASSERT_NE(settings, nullptr);
    QSignalSpy asked(settings, &QAction::triggered);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(asked.size(), 1);
}

// Help › About Lumetra opens the about box with the application's texts, one box however often.
TEST_F(MainWindowMenusTest, HelpAboutOpensTheAboutBoxOnce) {
    app::AppDelegate delegate(app::AppDelegate::Ports{
        [this]() -> platform::ManagedObjectContext& { return *context; },
        std::make_shared<shelltest::ScriptedAlerts>(&journal),
        std::make_shared<shelltest::RecordingOpener>(&journal),
        std::make_shared<shelltest::RecordingImporter>(&journal),
        [] {},
        std::nullopt,
    });
    window.connectApplication(delegate);
    QAction* about = window.menuAction(QStringLiteral("showAboutWindow"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("About Lumetra"));
    QMenu* help = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == common::texts::helpMenu()) help = menu->menu();
    EXPECT_TRUE(help && help->actions().contains(about));

    about->trigger();
    aboutkit::AboutController* box = delegate.applicationActions().aboutWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->size(), aboutkit::AboutController::preferredSize);
    QStringList texts;
    for (const QLabel* label : box->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Store and organise biomedical papers")))
        << texts.join(u'|').toStdString();
    box->close();
    about->trigger();
    EXPECT_EQ(delegate.applicationActions().aboutWindow(), box);
    EXPECT_TRUE(box->isVisible());
    box->close();
}

// The Clipboard settings pane names the keys that its two templates' copy commands really have.
TEST_F(MainWindowMenusTest, TheClipboardPaneNamesTheCopyCommandsKeys) {
    const struct {
        QString command, heading;
    } pairs[] = {
        {QStringLiteral("Copy with Template"), common::settingstexts::defaultTemplateHeading()},
        {QStringLiteral("Copy with Alternate Template"),
         common::settingstexts::alternateTemplateHeading()},
    };
    for (const auto& [command, heading] : pairs) {
        QAction* found = nullptr;
        for (QAction* menu : window.menuBar()->actions())
            if (menu->menu())
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == command) found = item;
        ASSERT_NE(found, nullptr) << command.toStdString();
        ASSERT_FALSE(found->shortcut().isEmpty());
        EXPECT_TRUE(heading.contains(found->shortcut().toString(QKeySequence::PortableText)))
            << heading.toStdString() << " / " << found->shortcut().toString().toStdString();
    }
}

// Each menu of the bar has a letter of its own, and Alt with that letter opens that menu:
// Library takes L.
TEST_F(MainWindowMenusTest, EachMenuHasItsOwnLetterAndAltLOpensLibrary) {
    QHash<QKeySequence, QString> owners;
    for (const QAction* menu : window.menuBar()->actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(menu->text());
        if (letter.isEmpty()) continue;
        EXPECT_FALSE(owners.contains(letter))
            << menu->text().toStdString() << " and " << owners.value(letter).toStdString();
        owners.insert(letter, menu->text());
    }
    EXPECT_EQ(owners.value(QKeySequence(Qt::ALT | Qt::Key_L)), common::texts::libraryMenu());

    for (const auto& [key, title] : {std::pair{Qt::Key_L, common::texts::libraryMenu()},
                                     std::pair{Qt::Key_I, common::texts::filterMenu()}}) {
        QTest::keyClick(&window, key, Qt::AltModifier);
        QMenu* opened = openPopup();
        ASSERT_TRUE(opened) << title.toStdString();
        EXPECT_EQ(opened->title(), title);
        QTest::keyClick(opened, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, patience));
        QTest::keyClick(window.menuBar(), Qt::Key_Escape); // leaves the menu bar's keyboard mode
    }
}

} // namespace
