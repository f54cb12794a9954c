#include "Library.h"
#include "ShellFakes.h"

#include "app/find/AdvancedFindViewController.h"
#include "app/find/AdvancedFindWindowController.h"
#include "app/shell/AppDelegate.h"

#include <QComboBox>

namespace {

// The application keeps one Advanced Find window: made on first use, only hidden on close, and
// shown again with its rules as they were.
TEST_F(Library, AdvancedFindWindowIsMadeOnceAndSurvivesClosing) {
    QStringList journal;
    app::AppDelegate delegate(shelltest::recordingPorts(
        [this]() -> platform::ManagedObjectContext& { return *context; }, &journal));
    EXPECT_EQ(delegate.advancedFindWindowController(), nullptr);
    delegate.showAdvancedFindWindow();
    app::AdvancedFindWindowController* window = delegate.advancedFindWindowController();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Advanced Find"));
    window->viewController()->compoundTypePopUp()->setCurrentIndex(1);
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate.showAdvancedFindWindow();
    EXPECT_EQ(delegate.advancedFindWindowController(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->viewController()->compoundTypePopUp()->currentIndex(), 1);
}

} // namespace
