/*
 * Drives the first-launch setup dialog with real key and mouse events and checks both what is on
 * screen and what ends up under the PDF_Location default. That default is shared by the whole
 * process, so the fixture removes it before and after each test, and the test that loops over
 * cases removes it again per case. A test opens the dialog without blocking, waits until the
 * window is exposed, then clicks a card found by its object name. A choice that yields a folder
 * stores it and closes the window; a cancelled one leaves both as they were.
 */
#include "hostkit/FirstLaunchDialog.h"
#include "platform/defaults/UserDefaults.h"

#include "TestEnvironment.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using hostkit::FirstLaunchDialog;

namespace {

std::optional<QString> pdfLocation() {
    return platform::UserDefaults::standard().string("PDF_Location");
}

class FirstLaunchTest : public testing::Test {
protected:
    void SetUp() override { platform::UserDefaults::standard().removeObject("PDF_Location"); }
    void TearDown() override { platform::UserDefaults::standard().removeObject("PDF_Location"); }

    // Opens the dialog the way the library window runs it, but without blocking the test.
    static void openAndWait(FirstLaunchDialog& dialog) {
        // exec() would run its own event loop and not return here, while open() shows the dialog
        // as a modal window and comes straight back.
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    static void click(FirstLaunchDialog& dialog, const char* card) {
        // The caption on a card doubles as its object name, so renaming a card breaks this lookup
        // as well as the label checks.
        auto* widget = dialog.findChild<QWidget*>(QString::fromUtf8(card));
        ASSERT_NE(widget, nullptr) << card;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
};

} // namespace

TEST_F(FirstLaunchTest, IsASetupWindowThatCannotBeClosedOrEscaped) {
    FirstLaunchDialog dialog;
    openAndWait(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Setup");
    EXPECT_EQ(dialog.size(), QSize(400, 400));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());

    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Where would you like to store your PDFs?"));
    EXPECT_TRUE(texts.contains("Documents Folder"));
    EXPECT_TRUE(texts.contains("Custom Location…"));
    EXPECT_FALSE(texts.join(' ').contains("In iCloud Drive"));
    // No cloud service or subscription exists here to speak of.
    for (const char* absent : {"subscription", "cloud", "iCloud"})
        EXPECT_FALSE(texts.join(' ').contains(absent, Qt::CaseInsensitive)) << absent;
    // Being asked to close must not count as a choice, so no default may appear.
    EXPECT_FALSE(pdfLocation().has_value());
}

TEST_F(FirstLaunchTest, DocumentsFolderIsStoredAndClosesTheWindow) {
    FirstLaunchDialog dialog;
    openAndWait(dialog);
    click(dialog, "Documents Folder");
    EXPECT_EQ(pdfLocation(), "Documents");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FirstLaunchTest, ACustomFolderIsStoredWithTheHomeFolderAsTilde) {
    const QString home = testsupport::homeFolder();
    const struct {
        std::optional<QString> chosen;
        std::optional<QString> stored;
    } cases[] = {
        {std::nullopt, std::nullopt}, // cancelled: the cards stay up, nothing stored
        {QString(), std::nullopt},
        {home + "/Papers/", "~/Papers"},
        {"/media/backup/Papers", "/media/backup/Papers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("cancelled").toStdString());
        platform::UserDefaults::standard().removeObject("PDF_Location");
        // Counts how often the injected folder chooser runs; one click must ask exactly once, also
        // when the answer is a cancel.
        int asked = 0;
        FirstLaunchDialog dialog([&](QWidget* parent) {
            ++asked;
            // The chooser gets a parent that is still showing, so the dialog may not hide itself
            // before the answer is known.
            EXPECT_TRUE(parent->isVisible());
            return c.chosen;
        });
        openAndWait(dialog);
        click(dialog, "Custom Location…");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(pdfLocation(), c.stored);
        EXPECT_EQ(dialog.isVisible(), !c.stored.has_value());
        if (!c.stored) {
            // After a cancel the dialog must be as strict as when it opened, still modal and deaf
            // to Escape.
            EXPECT_TRUE(dialog.isModal());
            QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}
