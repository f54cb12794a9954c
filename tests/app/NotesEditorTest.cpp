/*
 * Drives the notes editor through a clock the test moves by hand, so the pause between typing and
 * rendering is exact and nothing has to sleep. Text goes into the editor, tick() lets the window
 * compare its clock with the last key and perhaps render, and saving writes the notes to the
 * paper's supplementary data and posts a notification. Link targets are static state, so teardown
 * empties them after each test. A window from openNotesEditor() has to be closed and its deferred
 * deletion delivered before the test ends.
 */
#include "Library.h"
#include "WebViewClicks.h"

#include "app/detail/NotesEditorWindow.h"
#include "app/detail/NotesLinks.h"
#include "app/detail/NotesPage.h"
#include "common/NotificationNames.h"
#include "platform/desktop/WebView.h"
#include "platform/notify/NotificationCenter.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

class NotesEditorTest : public Library {
protected:
    NotesEditorTest() {
        now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        item = paper("Edited paper");
        item->supplementaryData()->setNotes("- stored");
    }
    void TearDown() override {
        app::NotesLinks::setTargets({});
        Library::TearDown();
    }
    // The clock lambda reads the fixture's now at each call, so a later advance() is seen by a
    // window already open; the window must not outlive the fixture.
    std::unique_ptr<app::NotesEditorWindow> open() {
        auto window = std::make_unique<app::NotesEditorWindow>(item, [this] { return now; });
        window->loadNotes();
        return window;
    }
    // The cursor goes to the end first because insertPlainText() writes wherever it stands: "x"
    // then turns "- stored" into "- storedx".
    void type(app::NotesEditorWindow& window, const QString& text) {
        window.editor().moveCursor(QTextCursor::End);
        window.editor().insertPlainText(text);
    }
    void advance(int ms) { now = now.addMSecs(ms); }

    QDateTime now;
    app::Paper* item = nullptr;
};

TEST_F(NotesEditorTest, TypingRendersOnceAfterASecondsPause) {
    auto window = open();
    EXPECT_TRUE(window->preview().pageHTML().contains("<li>stored</li>"));
    // Attached after open(), so a render done while loading is not counted.
    QSignalSpy renders(window.get(), &app::NotesEditorWindow::previewRendered);
    for (int key = 0; key < 5; ++key) { // a key every 600 ms: never a full second's pause
        type(*window, "x");
        advance(600);
        window->tick();
    }
    // 3000 ms have passed since the first key but only 600 ms since the last, so a pause measured
    // from the first key would already have rendered.
    EXPECT_EQ(renders.count(), 0);
    advance(400); // one second after the last key
    window->tick();
    EXPECT_EQ(renders.count(), 1);
    EXPECT_TRUE(window->preview().pageHTML().contains("<li>storedxxxxx</li>"));
    // A further second with no key: the one render settled the pending text, and an idle tick()
    // must not repeat it.
    advance(1000);
    window->tick();
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(item->supplementaryData()->notes(), "- stored"); // typing alone stores nothing
}

TEST_F(NotesEditorTest, RenderingKeepsThePreviewsScrollOffset) {
    item->supplementaryData()->setNotes(QStringList(300, "- a long line of notes").join('\n'));
    auto window = open();
    window->resize(600, 300);
    window->show();
    QApplication::processEvents();
    QScrollBar* bar = window->preview().verticalScrollBar();
    // Without enough to scroll, the offset would be 0 before and after and the comparison would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 500);
    bar->setValue(bar->maximum() / 2);
    const int offset = bar->value();
    type(*window, "\n- more");
    advance(1000);
    window->tick();
    QApplication::processEvents();
    EXPECT_EQ(window->preview().verticalScrollBar()->value(), offset);
}

TEST_F(NotesEditorTest, LeavingTheWindowSavesPostsAndRedrawsTheNotesPage) {
    app::NotesPage page;
    page.setPapers(QList<app::Paper*>{item});
    // The only direct render of this page: the typed line can reach it later only through the
    // notification that saving posts.
    page.renderNotes();
    int posted = 0;
    QObject owner;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, common::notification::notesUpdated(), [&](const auto&) { ++posted; });
    auto window = open();
    type(*window, "\n- typed");
    EXPECT_EQ(item->supplementaryData()->lastOpened(), now);
    // Sent straight to the window, which is never shown here, so the result does not hang on the
    // desktop's focus handling.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_EQ(item->supplementaryData()->notes(), "- stored\n- typed");
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(page.webView().pageHTML().contains("<li>typed</li>"));

    type(*window, "\n- closing");
    window->close();
    EXPECT_EQ(item->supplementaryData()->notes(), "- stored\n- typed\n- closing");
    EXPECT_EQ(posted, 2);
}

TEST_F(NotesEditorTest, ReloadReplacesTheTextWithTheStoredNotes) {
    auto window = open();
    // Dropped by the reload: this notification lets the stored notes win over unsaved text,
    // whereas openNotesEditor() saves such text first.
    type(*window, " unsaved");
    item->supplementaryData()->setNotes("- from the summary");
    platform::NotificationCenter::defaultCenter().post(
        common::notification::reloadNotesEditorWindow());
    EXPECT_EQ(window->editor().toPlainText(), "- from the summary");
    EXPECT_TRUE(window->preview().pageHTML().contains("from the summary"));
}

TEST_F(NotesEditorTest, CommittingTheContextStoresTypedText) {
    auto window = open();
    EXPECT_TRUE(context->commitEditing());
    type(*window, " just before quitting");
    EXPECT_TRUE(context->commitEditing());
    EXPECT_EQ(item->supplementaryData()->notes(), "- stored just before quitting");
    window.reset(); // a closed editor is no longer asked
    EXPECT_TRUE(context->commitEditing());
}

TEST_F(NotesEditorTest, WithoutAPaperTheEditorIsEmptyAndSavingOnlyPosts) {
    int posted = 0;
    QObject owner;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, common::notification::notesUpdated(), [&](const auto&) { ++posted; });
    app::NotesEditorWindow window(nullptr);
    window.loadNotes();
    EXPECT_EQ(window.editor().toPlainText(), "");
    EXPECT_EQ(window.windowTitle(), "Edit Notes - Untitled");
    window.saveNotes();
    EXPECT_EQ(posted, 1);
}

TEST_F(NotesEditorTest, PreviewLinksLeaveThePreviewAlone) {
    QList<QUrl> browser;
    QList<QUrl> incoming;
    app::NotesLinks::setTargets(
        {[&](const QUrl& url) { browser << url; }, [&](const QUrl& url) { incoming << url; }});
    // One link for each outcome: the browser, the program's own handler, and neither, for the file
    // URL.
    item->supplementaryData()->setNotes(
        "- [web](https://example.org)\n- [own](lumetra://?doi=10.1/a)\n- [local](file:///tmp/x)");
    auto window = open();
    window->show();
    QApplication::processEvents();
    // Following a link inside the view would replace this text and set source().
    const QString before = window->preview().toPlainText();
    for (const char* text : {"web", "own", "local"})
        clickText(window->preview(), QString::fromLatin1(text));
    EXPECT_EQ(browser, QList<QUrl>{QUrl("https://example.org")});
    EXPECT_EQ(incoming, QList<QUrl>{QUrl("lumetra://?doi=10.1/a")});
    EXPECT_EQ(window->preview().toPlainText(), before);
    EXPECT_TRUE(window->preview().source().isEmpty());
}

TEST_F(NotesEditorTest, OneWindowPerPaperTitledByThePaper) {
    item->setTitle("A study of fatigue/exertion in a very long title indeed");
    app::NotesEditorWindow* first = app::openNotesEditor(item);
    ASSERT_TRUE(first);
    EXPECT_EQ(app::openNotesEditor(item), first);
    EXPECT_EQ(first->windowTitle(), "Edit Notes - A study of fatigue-exertion in a");
    // Turns null when the window is destroyed, so the deletion can be checked without touching
    // freed memory.
    QPointer<app::NotesEditorWindow> watched(first);
    first->close();
    // close() only schedules the deletion; this delivers it now instead of when control returns to
    // an event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    app::NotesEditorWindow* second = app::openNotesEditor(item);
    // Not compared with first, since the new window may be given the freed address.
    EXPECT_NE(second, nullptr);
    second->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NotesEditorTest, OpeningAgainShowsTheStoredNotesAndTheCurrentTitle) {
    app::NotesEditorWindow* window = app::openNotesEditor(item);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->editor().toPlainText(), "- stored");
    // Changed elsewhere while the editor stayed open.
    item->setTitle("Renamed paper");
    item->supplementaryData()->setNotes("- changed in the summary");
    EXPECT_EQ(app::openNotesEditor(item), window);
    EXPECT_EQ(window->windowTitle(), "Edit Notes - Renamed paper");
    EXPECT_EQ(window->editor().toPlainText(), "- changed in the summary");
    EXPECT_TRUE(window->preview().pageHTML().contains("changed in the summary"));
    // Text typed and not yet saved is kept.
    type(*window, "\n- typed");
    app::openNotesEditor(item);
    EXPECT_EQ(item->supplementaryData()->notes(), "- changed in the summary\n- typed");
    EXPECT_EQ(window->editor().toPlainText(), "- changed in the summary\n- typed");
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
