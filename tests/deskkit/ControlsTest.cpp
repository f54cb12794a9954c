/*
 * Checks window frames that save themselves, a looping movie player, a table that keeps its grid
 * style, a button with a hand cursor and the transitions of the token status. The frame test
 * passes its data through the shared user defaults: one window writes its frame there and a second
 * window with the same name reads it back. The player and the table are driven by signals and
 * palette changes, without any media being played.
 */
#include "deskkit/AppearanceChangeFixTableView.h"
#include "deskkit/AutoFrameSavingWindowController.h"
#include "deskkit/HandCursorButton.h"
#include "deskkit/LoopingMoviePlayer.h"
#include "deskkit/TokenAutoSelectStatus.h"

#include "platform/defaults/UserDefaults.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace deskkit;

// The name has to be set before windowDidLoad(), which derives the controller's own name from it
// by adding a suffix. The window's name stays as it was given.
TEST(AutoFrameSavingWindowController, SavesTheFrameUnderTheNameWithFix) {
    QWidget window;
    AutoFrameSavingWindowController::setFrameAutosaveName(window, "Library");
    AutoFrameSavingWindowController controller(&window);
    controller.windowDidLoad();
    EXPECT_EQ(controller.windowFrameAutosaveName(), "Library fix");
    EXPECT_EQ(AutoFrameSavingWindowController::frameAutosaveName(window), "Library");

    window.setGeometry(30, 40, 420, 310);
    window.show();
    // Resized after being shown, so the saved frame has to follow later changes and not just the
    // first geometry.
    window.resize(500, 350);
    const auto saved = platform::UserDefaults::standard().data("Window Frame Library fix");
    ASSERT_TRUE(saved);

    QWidget reopened;
    AutoFrameSavingWindowController::setFrameAutosaveName(reopened, "Library");
    AutoFrameSavingWindowController again(&reopened);
    // Restores the size by itself: this window is neither resized nor shown.
    again.windowDidLoad();
    EXPECT_EQ(reopened.size(), QSize(500, 350));

    // With no name set, the suffix alone remains.
    QWidget unnamed;
    AutoFrameSavingWindowController plain(&unnamed);
    plain.windowDidLoad();
    EXPECT_EQ(plain.windowFrameAutosaveName(), " fix");
}

namespace {
// Counts the restarts instead of seeking, so looping can be checked without a playable file.
struct CountingPlayer : LoopingMoviePlayer {
    using LoopingMoviePlayer::LoopingMoviePlayer;
    int restarts = 0;
    void seekToStart() override { ++restarts; }
};
} // namespace

TEST(LoopingMoviePlayer, OnlyItsOwnEndRestartsIt) {
    // The GStreamer backend crashes on machines without its base plugins; FFmpeg needs none.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    CountingPlayer first(QUrl::fromLocalFile("/nonexistent/first.mov"));
    CountingPlayer second(QUrl::fromLocalFile("/nonexistent/second.mov"));
    CountingPlayer plain;
    // The signal is emitted by hand, as the files do not exist. The second player would count too
    // if it reacted to the end of another one.
    emit first.mediaStatusChanged(QMediaPlayer::EndOfMedia);
    EXPECT_EQ(first.restarts, 1);
    EXPECT_EQ(second.restarts, 0);
    // A player made without a URL does not loop.
    emit plain.mediaStatusChanged(QMediaPlayer::EndOfMedia);
    EXPECT_EQ(plain.restarts, 0);
    EXPECT_EQ(first.source(), QUrl::fromLocalFile("/nonexistent/first.mov"));
}

TEST(AppearanceChangeFixTableView, KeepsTheGridStyleAcrossAppearanceChanges) {
    AppearanceChangeFixTableView table;
    EXPECT_EQ(table.storedGridStyleMask(), std::nullopt);
    QPalette dark = table.palette();
    dark.setColor(QPalette::Base, Qt::black);
    table.setPalette(dark); // never set through the setter: nothing extra happens
    EXPECT_TRUE(table.showGrid());

    table.setGridStyleMask(Qt::DashLine);
    EXPECT_EQ(table.storedGridStyleMask(), Qt::DashLine);
    QPalette light = table.palette();
    light.setColor(QPalette::Base, Qt::white);
    table.setPalette(light);
    // The change is in two steps: the grid goes off at once, and the stored style returns on a
    // later turn of the event loop.
    EXPECT_EQ(table.gridStyleMask(), Qt::NoPen); // off until the new palette is in force
    QCoreApplication::processEvents();
    EXPECT_EQ(table.gridStyleMask(), Qt::DashLine);

    // A stored "no grid" has to survive as well; restoring must not switch the grid on.
    table.setGridStyleMask(Qt::NoPen);
    table.setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_FALSE(table.showGrid());
}

TEST(HandCursorButton, ShowsThePointingHand) {
    HandCursorButton button("Open");
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.text(), "Open");
}

TEST(TokenAutoSelectStatus, CasesDescriptionsAndTransitions) {
    using S = TokenAutoSelectStatus;
    EXPECT_EQ(allCases(), (QList<S>{S::disabled, S::passive, S::standby1, S::standby2, S::active}));
    QStringList descriptions;
    for (S status : allCases())
        descriptions << description(status);
    EXPECT_EQ(descriptions,
              QStringList({"Disabled", "Passive", "Standby 1", "Standby 2", "Active"}));

    // Advancing climbs from passive through both standby states to active and stops there. A
    // disabled status ignores it and leaves that state only by a reset.
    const struct {
        S from, reset, disable, advance;
    } table[] = {
        {S::disabled, S::passive, S::disabled, S::disabled},
        {S::passive, S::passive, S::disabled, S::standby1},
        {S::standby1, S::passive, S::disabled, S::standby2},
        {S::standby2, S::passive, S::disabled, S::active},
        {S::active, S::passive, S::disabled, S::active},
    };
    for (const auto& row : table) {
        // The three functions change their argument in place, so each gets its own copy of the
        // starting state.
        S a = row.from, b = row.from, c = row.from;
        reset(a);
        disable(b);
        advance(c);
        EXPECT_EQ(a, row.reset) << description(row.from).toStdString();
        EXPECT_EQ(b, row.disable) << description(row.from).toStdString();
        EXPECT_EQ(c, row.advance) << description(row.from).toStdString();
    }
}
