/*
 * Tests four settings panes against a store in a temporary folder. The shared expectations are
 * that showing a pane reads without writing, that one user action makes one write to its own key,
 * and that a change made elsewhere is followed without being written back; spies on keyChanged
 * count the writes. The last tests cover actions that leave the panes: the install callback, and
 * the library commands that travel through the responder chain to the application delegate.
 */
#include "settingspanes/SettingsAdvancedView.h"
#include "settingspanes/SettingsLibraryView.h"
#include "settingspanes/SettingsPDFsView.h"
#include "settingspanes/SettingsSafariView.h"

#include "DesktopEntryFixtures.h"

#include "deskkit/ResponderChain.h"
#include "hostkit/PDFHandlers.h"
#include "platform/defaults/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using platform::UserDefaults;

namespace {

struct PanesTest : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("Lumetra.conf")};
    // Declared after folder because makeHandlers writes its desktop entries there, and members are
    // initialised in the order of declaration.
    hostkit::PDFHandlers handlers = makeHandlers();

    hostkit::PDFHandlers makeHandlers() {
        const QString apps = folder.filePath("applications");
        QDir().mkpath(apps);
        // Zathura is written first although the pickers must list Okular first, so the order of
        // writing is not what the picker test expects. Both entries must exist before the
        // workspace is built from their folder.
        testsupport::writeDesktopEntry(apps + "/zathura.desktop", "Zathura", "/bin/true %f",
                                       "application/pdf;");
        testsupport::writeDesktopEntry(apps + "/okular.desktop", "Okular", "/bin/true %f",
                                       "application/pdf;");
        return hostkit::PDFHandlers(testsupport::workspaceOf({apps}));
    }

    // A name that is not one of the first three falls through to the Safari pane, so a misspelt
    // row shows up later as a button that cannot be found.
    std::unique_ptr<QWidget> pane(const QString& which) {
        if (which == u"advanced")
            return std::make_unique<settingspanes::SettingsAdvancedView>(defaults);
        if (which == u"library")
            return std::make_unique<settingspanes::SettingsLibraryView>(defaults);
        if (which == u"pdfs")
            return std::make_unique<settingspanes::SettingsPDFsView>(defaults, handlers);
        return std::make_unique<settingspanes::SettingsSafariView>(defaults, [] {});
    }
};

struct SwitchRow {
    const char* pane;
    const char* key;
    // The state the button shows while its key is absent from the store; nothing registers
    // defaults in this fixture.
    bool shownWhenUnset;
};

const SwitchRow switchRows[] = {
    {"advanced", "Automatically_Sanitise_Authors", false},
    {"advanced", "Automatically_Sanitise_Abstract", false},
    {"advanced", "HTTP_Request_Head_Only", false},
    {"library", "Purge_Orphans_In_Background", false},
    {"pdfs", "Automatically_Trash_Imported_PDF", false},
    {"safari", "Auto_Download", true},
};

} // namespace

TEST_F(PanesTest, EverySwitchShowsWritesItsOwnKeyAndFollows) {
    for (const SwitchRow& row : switchRows) {
        SCOPED_TRACE(row.key);
        // The spy is made before the pane, so writes during construction count too.
        QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
        auto view = pane(row.pane);
        // Each switch carries its settings key as its object name, which ties the row to the
        // widget.
        auto* button = view->findChild<QAbstractButton*>(row.key);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isChecked(), row.shownWhenUnset);
        EXPECT_EQ(writes.count(), 0) << "showing the pane wrote";

        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(writes.count(), 1) << "one change, one write";
        EXPECT_EQ(writes.at(0).at(0).toString(), row.key);
        // The click inverts what was shown: Auto_Download is unset but shown as on, so one click
        // must store false.
        EXPECT_EQ(defaults.optionalBool(row.key), !row.shownWhenUnset);

        defaults.set(row.key, row.shownWhenUnset); // elsewhere
        EXPECT_EQ(button->isChecked(), row.shownWhenUnset);
        // The second signal comes from the set call above; a third would mean that the button
        // answered the outside change with a write of its own.
        EXPECT_EQ(writes.count(), 2) << "following wrote back";
    }
}

// Looks for both the switch and a label, so that a heading left without its switch fails as well.
TEST_F(PanesTest, AdvancedOffersNoUpdateChannel) {
    auto view = pane("advanced");
    EXPECT_EQ(view->findChild<QAbstractButton*>("Use_Beta_Channel_For_Updates"), nullptr);
    for (const QLabel* label : view->findChildren<QLabel*>())
        EXPECT_NE(label->text(), "Updates");
}

TEST_F(PanesTest, ThrottleStoresTensAsDoublesOnlyWhenMoved) {
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    settingspanes::SettingsAdvancedView view(defaults);
    EXPECT_EQ(view.throttleText().text(), "20 s");
    EXPECT_EQ(view.throttleSlider().value(), 2);
    EXPECT_EQ(writes.count(), 0);
    // One slider step is ten seconds. The slider starts at 2 and then visits 12 down to 1, so no
    // step repeats the value before it and each of the twelve moves makes one write.
    for (int position = 12; position >= 1; --position) {
        view.throttleSlider().setSliderPosition(position); // as a drag does
        const QVariant stored = *defaults.object("Import Throttle");
        // The slider works in integers, but the store must receive a double, the type the throttle
        // is read back as.
        EXPECT_EQ(stored.typeId(), QMetaType::Double);
        EXPECT_EQ(stored.toDouble(), position * 10.0);
        EXPECT_EQ(view.throttleText().text(), QString("%1 s").arg(position * 10));
    }
    EXPECT_EQ(writes.count(), 12);
}

TEST_F(PanesTest, ThrottleTextOfStoredValuesThatAreOffTheSlider) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double stored;
        const char* shown;
    } cases[] = {
        {25, "25 s"},
        {19.9, "19 s"},
        {500, "500 s"},
        {nan, "0 s"},
        {1e30, "9223372036854775807 s"},
        {-1e30, "-9223372036854775808 s"},
    };
    for (const auto& c : cases) {
        // In the first pass the value is there before the view, so the spy must see nothing. In
        // the second the view opens on 40 and the value arrives afterwards, so the only signal is
        // that write. Either way a value such as 25, which lies between two slider steps, must not
        // be rounded and stored back.
        for (const bool before : {true, false}) { // stored before showing, or changed elsewhere
            SCOPED_TRACE(c.stored);
            defaults.set("Import Throttle", before ? c.stored : 40.0);
            settingspanes::SettingsAdvancedView view(defaults);
            QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
            if (!before) defaults.set("Import Throttle", c.stored);
            EXPECT_EQ(view.throttleText().text(), c.shown);
            const double stored = defaults.doubleForKey("Import Throttle");
            // NaN does not equal itself, so it needs a comparison of its own.
            EXPECT_TRUE(stored == c.stored || (std::isnan(c.stored) && std::isnan(stored)));
            EXPECT_EQ(writes.count(), before ? 0 : 1);
        }
    }
}

TEST_F(PanesTest, PickersListTheDefaultViewerFirstAndWriteOnlyTheirKey) {
    settingspanes::SettingsPDFsView view(defaults, handlers);
    for (QComboBox* box : {&view.standardPicker(), &view.alternatePicker()}) {
        // Three items are the default viewer and the two applications written by the fixture.
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(0), "Default PDF Viewer");
        EXPECT_EQ(box->itemData(0), "Preview");
        EXPECT_EQ(box->itemText(1), "Okular");
        EXPECT_EQ(box->itemText(2), "Zathura");
        EXPECT_EQ(box->currentIndex(), 0);
    }
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    // QComboBox emits activated only when the user picks an item, so sending it by hand stands for
    // a choice without opening the list. Item 2 is Zathura.
    emit view.alternatePicker().activated(2);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.at(0).at(0).toString(), "Alternate_PDF_Handler");
    EXPECT_EQ(defaults.string("Alternate_PDF_Handler"), "Zathura");
    EXPECT_FALSE(defaults.object("Standard_PDF_Handler").has_value());
    EXPECT_EQ(view.standardPicker().currentIndex(), 0);

    defaults.set("Standard_PDF_Handler", "Okular"); // elsewhere
    EXPECT_EQ(view.standardPicker().currentIndex(), 1);
    defaults.set("Standard_PDF_Handler", "Removed App");
    // An index of -1 means no selection: a stored name without an item is neither replaced by the
    // default viewer nor erased from the store.
    EXPECT_EQ(view.standardPicker().currentIndex(), -1);
    EXPECT_EQ(defaults.string("Standard_PDF_Handler"), "Removed App");
    // One pick and two outside writes make three, so following those writes added none.
    EXPECT_EQ(writes.count(), 3);
}

TEST_F(PanesTest, SafariInstallButtonRunsTheInstallAction) {
    int installs = 0;
    settingspanes::SettingsSafariView view(defaults, [&] { ++installs; });
    QTest::mouseClick(view.findChild<QAbstractButton*>("install"), Qt::LeftButton);
    EXPECT_EQ(installs, 1);
}

namespace {

// Records the commands in the order they arrive. Q_OBJECT and the slots section let Qt call these
// methods by name, which is why the moc output is included at the end of this source.
class StandInDelegate : public QObject {
    Q_OBJECT
public:
    QStringList ran;
public slots:
    void backupLibrary() { ran << "backupLibrary"; }
    void restoreLibrary() { ran << "restoreLibrary"; }
    void checkLibrary() { ran << "checkLibrary"; }
};

} // namespace

TEST_F(PanesTest, LibraryCommandsReachTheApplicationDelegateThroughTheActiveWindow) {
    StandInDelegate delegate;
    deskkit::ResponderChain::setApplicationDelegate(&delegate);
    QWidget window;
    auto* view = new settingspanes::SettingsLibraryView(defaults, &window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.show();
    window.activateWindow();
    // Activation is up to the window system and happens later than the call, so the clicks have to
    // wait for it: the commands are routed through the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy writes(&defaults, &UserDefaults::keyChanged);
    for (const char* name : {"backupLibrary", "restoreLibrary", "checkLibrary"})
        QTest::mouseClick(view->findChild<QAbstractButton*>(name), Qt::LeftButton);
    EXPECT_EQ(delegate.ran, QStringList({"backupLibrary", "restoreLibrary", "checkLibrary"}));
    EXPECT_EQ(writes.count(), 0);
    // An unknown command reports false even while a delegate is set.
    EXPECT_FALSE(deskkit::ResponderChain::sendAction("noSuchCommand"));
    // The delegate is a local object and the chain outlives it, so the pointer is cleared before
    // the test ends. The same command that worked above then finds no receiver, and the list stays
    // at three entries.
    deskkit::ResponderChain::setApplicationDelegate(nullptr);
    EXPECT_FALSE(deskkit::ResponderChain::sendAction("backupLibrary"));
    EXPECT_EQ(delegate.ran.size(), 3);
}

#include "PanesTest.moc"
