/*
 * Works the summary tab of the paper pane with clicks, keys and notifications, and checks both
 * what the widgets show and what the paper and its tags hold. Typed text stays in its widget until
 * the focus leaves or the context commits its editing; only then does it reach the paper. The
 * other way round, changes made to the paper reach the widgets when the context processes its
 * pending changes or a notification asks for a refresh. Many steps therefore move the focus or run
 * the event loop before they check. The second half covers the token field: completions, tokens
 * turned into tags, its menu, and undo.
 */
#include "DetailFixture.h"

#include "app/detail/PaperTagUpdate.h"
#include "app/detail/SummaryViewController.h"
#include "app/model/TagQueries.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/TagsTableModel.h"
#include "app/window/TagsViewController.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/TagSidebarTexts.h"
#include "deskkit/ModifierKeys.h"
#include "deskkit/RatingIndicator.h"
#include "deskkit/TokenField.h"
#include "hostkit/AuthorsTextView.h"
#include "hostkit/ForumSearch.h"
#include "hostkit/ValueTransformers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/WebView.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/UndoManager.h"
#include "platform/text/ValueTransformer.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

namespace {

using app::SummaryViewController;
using Status = deskkit::TokenAutoSelectStatus;

// Two settings here are process-wide and would outlive a test: the highlighter registered under a
// fixed name, which the constructor replaces, and the source of the modifier keys, which
// TearDown() restores.
class SummaryTabTest : public DetailFixture {
protected:
    // Needed because a highlighter keeps its terms even after a post without any. A search made in
    // one test would otherwise still put marks into the preview of the next.
    SummaryTabTest() {
        // Each test starts with a highlighter of its own that knows no terms.
        platform::ValueTransformer::setValueTransformer(
            std::make_shared<hostkit::NotesSearchHighlightTransformer>(),
            hostkit::NotesSearchHighlightTransformer::name());
    }
    // The search test leaves its last combination, Alt with Control, installed. Without the reset,
    // later tests would run as if those keys were held.
    void TearDown() override {
        deskkit::resetModifierSource();
        DetailFixture::TearDown();
    }
    SummaryViewController& summary() { return *pane->summaryViewController(); }
    deskkit::TokenField& field() { return *summary().tokenField(); }
    // The HTML handed to the preview, which is an empty string while no paper is shown.
    QString page() { return summary().previewWebView()->pageHTML(); }

    // Records the names of the notifications posted while it lives.
    struct Posts {
        // The callback keeps a pointer to this object, so it must stay where it is. The QObject
        // member already rules out copying.
        explicit Posts(const QStringList& names) {
            for (const QString& name : names)
                platform::NotificationCenter::defaultCenter().addObserver(
                    &owner, name, [this](const platform::Notification& n) { seen << n; });
        }
        // In the order of posting and with repeats, so the size of the list tells how many posts
        // were made.
        QStringList names() const {
            QStringList found;
            for (const auto& n : seen)
                found << n.name;
            return found;
        }
        QObject owner;
        // Whole notifications are kept, not just names, so that a test can also look at what a
        // post carried. Tests may clear the list between two steps.
        QList<platform::Notification> seen;
    };

    // The items' texts as the menu draws them, "-" for a separator.
    static QStringList shownItems(QMenu& menu) {
        QStringList shown;
        QAccessibleInterface* drawn = QAccessible::queryAccessibleInterface(&menu);
        for (int i = 0; drawn && i < drawn->childCount(); ++i) {
            QAccessibleInterface* item = drawn->child(i);
            shown << (item->role() == QAccessible::Separator ? QStringLiteral("-")
                                                             : item->text(QAccessible::Name));
        }
        return shown;
    }

    // Reuses a tag that already carries the label. Three papers labelled "cancer" thus share one
    // tag with three papers, which the ordering of completions by use depends on; three tags of
    // one paper each would not do.
    app::Paper* taggedPaper(const QString& title, const QStringList& labels) {
        app::Paper* made = paper(title);
        for (const QString& label : labels) {
            app::Tag* existing = app::tag(*context, label);
            (existing ? existing : tag(label))->addPapersObject(made);
        }
        return made;
    }
};

TEST_F(SummaryTabTest, LinkTitlesRepeatTheTarget) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A title is added only where the target is quoted and the link has no title yet. Tag and
    // attribute names match in upper and lower case, and the text between links stays as it is.
    // Characters special to HTML are escaped in the title, but an entity already there is not
    // escaped again: a<b&amp;c becomes a&lt;b&amp;c, not a&lt;b&amp;amp;c.
    const Case cases[] = {
        {R"(<p><a href="https://e.org/a">a</a></p>)",
         R"(<p><a href="https://e.org/a" title="https://e.org/a">a</a></p>)"},
        {R"(<A HREF='https://e.org/b'>b</A>)",
         R"(<A HREF='https://e.org/b' title="https://e.org/b">b</A>)"},
        {R"(<a title="kept" href="https://e.org/c">c</a>)",
         R"(<a title="kept" href="https://e.org/c">c</a>)"},
        {R"(<a href=https://e.org/d>d</a>)", R"(<a href=https://e.org/d>d</a>)"},
        // A quotation mark in a single-quoted target cannot end the title and add an attribute.
        {R"(<a href='x" onmouseover="y'>e</a>)",
         R"(<a href='x" onmouseover="y' title="x&quot; onmouseover=&quot;y">e</a>)"},
        {R"(<a href='a<b&amp;c'>f</a>)", R"(<a href='a<b&amp;c' title="a&lt;b&amp;c">f</a>)"},
        {R"(x <a href="1">1</a> y <a href="2">2</a> z)",
         R"(x <a href="1" title="1">1</a> y <a href="2" title="2">2</a> z)"},
    };
    // Prints the input with a failure, as all cases share this one line.
    for (const Case& c : cases)
        EXPECT_EQ(SummaryViewController::addingLinkTitles(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(SummaryTabTest, PreviewRendersTheNotesWithHighlighting) {
    // No paper: an empty, hidden preview.
    EXPECT_EQ(page(), QString());
    EXPECT_TRUE(summary().previewWebView()->isHidden());

    app::Paper* shown = paper("Previewed");
    shown->supplementaryData()->setNotes("Fatigue **matters**, see [here](https://e.org/x)");
    showPaper(shown);
    EXPECT_FALSE(summary().previewWebView()->isHidden());
    // The page is compared only at its two ends and by fragments, so the style rules can change
    // without breaking the test.
    EXPECT_TRUE(page().startsWith("<html>\n\t<head>\n\t\t<style>")) << page().toStdString();
    EXPECT_TRUE(page().endsWith("\n\t</body>\n</html>"));
    EXPECT_TRUE(page().contains("<strong>matters</strong>"));
    EXPECT_TRUE(page().contains(R"(<a href="https://e.org/x" title="https://e.org/x">here</a>)"));
    // No marks yet, since the highlighter from the fixture's constructor knows no terms.
    EXPECT_FALSE(page().contains("<mark>"));

    // A search typed in the library window, then a post without a term: the terms stay.
    auto& center = platform::NotificationCenter::defaultCenter();
    // The term is in lower case and the notes have "Fatigue": the match ignores case, and the mark
    // keeps the spelling of the notes.
    center.post(common::notification::searchTermUpdated(),
                {{common::notification::key::searchString(), QStringLiteral("fatigue")}});
    EXPECT_TRUE(page().contains("<mark>Fatigue</mark>"));
    center.post(common::notification::searchTermUpdated());
    EXPECT_TRUE(page().contains("<mark>Fatigue</mark>"));

    // Notes changed elsewhere show at the next "Notes_Updated".
    shown->supplementaryData()->setNotes("Other");
    // The notes were set straight on the paper, past the editor, so this post is what makes the
    // preview render them again.
    center.post(common::notification::notesUpdated());
    EXPECT_TRUE(page().contains("<p>Other</p>"));
}

TEST_F(SummaryTabTest, ThePreviewNeverTakesTheFocus) {
    app::Paper* shown = paper("Previewed");
    shown->supplementaryData()->setNotes("Some notes to read");
    showPaper(shown);
    QWidget* window = summary().window();
    window->show();
    window->activateWindow();
    // Qt gives the keyboard focus only to a widget in the active window, so the focus cannot be
    // tested before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 5'000));
    // Remembers whichever widget really has the focus, so that the last check compares with a fact
    // and not with an expectation.
    QWidget* before = QApplication::focusWidget();
    platform::WebView* preview = summary().previewWebView();
    // The click goes to the viewport, the child widget that receives the mouse in a scrolling
    // view.
    QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(preview->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), before);
}

TEST_F(SummaryTabTest, EditingTheNotesWritesThemAndTellsTheEditor) {
    showPane();
    app::Paper* shown = paper("Edited");
    showPaper(shown);
    Posts posts({common::notification::reloadNotesEditorWindow()});
    summary().toggleNotesTab();
    // Switching to the editing tab also puts the focus there. The window's own record of its focus
    // widget is asked because it holds even while the window is not the active one.
    ASSERT_EQ(pane->window()->focusWidget(), summary().notesEditingView());
    QTest::keyClicks(summary().notesEditingView(), "- new");
    // The first keys already mark the paper as opened, while its notes stay unset until the commit
    // below.
    EXPECT_TRUE(shown->supplementaryData()->lastOpened());
    EXPECT_EQ(shown->supplementaryData()->notes(), std::nullopt);
    // A commit (a save, a command) writes what is typed.
    EXPECT_TRUE(context->commitEditing());
    EXPECT_EQ(shown->supplementaryData()->notes(), "- new");
    // Exactly one post for five typed keys: the editor window is told at the commit, not at each
    // key.
    EXPECT_EQ(posts.names(), QStringList{common::notification::reloadNotesEditorWindow()});
    EXPECT_TRUE(page().contains("<li>new</li>"));

    // The title is written when the focus leaves it.
    focus(summary().titleView());
    // Clicking into or focusing the view need not put the caret at the end, and " again" has to be
    // appended.
    summary().titleView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(summary().titleView(), " again");
    EXPECT_EQ(shown->title(), "Edited");
    focus(summary().authorsView());
    EXPECT_EQ(shown->title(), "Edited again");

    // Changes made elsewhere show while nothing is typed.
    shown->setTitle("Renamed");
    // Makes the context deal with the change now, so that the view can be checked in the next line
    // without running the event loop.
    context->processPendingChanges();
    EXPECT_EQ(summary().titleView()->toPlainText(), "Renamed");
}

TEST_F(SummaryTabTest, SearchesFollowTheModifierKeys) {
    app::Paper* shown = paper("Long COVID & ME");
    shown->setJournal("Brain");
    showPaper(shown);
    struct Case {
        Qt::KeyboardModifiers held;
        QUrl expected;
    };
    const QString title = "Long COVID & ME";
    // Shift alone changes nothing, Alt picks another search, and Alt with Control a third.
    const Case cases[] = {
        {Qt::NoModifier, deskkit::googleSearchUrl(title)},
        {Qt::ShiftModifier, deskkit::googleSearchUrl(title)},
        {Qt::AltModifier, hostkit::s4meGoogleSearchUrl(title)},
        {Qt::AltModifier | Qt::ControlModifier, hostkit::s4meSearchUrl(title)},
    };
    for (const Case& c : cases) {
        // Stands in for keys really held down. The value is copied into the lambda, which stays
        // installed after this round of the loop and its case have passed.
        deskkit::setModifierSource([held = c.held] { return held; });
        opened.clear();
        summary().searchTitleInGoogle();
        // Compares the whole list, so a second page opened by the same click would fail too.
        EXPECT_EQ(opened, QList<QUrl>{c.expected}) << int(c.held);
    }
    opened.clear();
    // The source still reports Alt with Control here, so this also shows that these two commands
    // open the same pages whatever is held. The search text is the journal name followed by
    // "impact factor".
    summary().searchImpactFactorInGoogle();
    summary().showMarkdownHelp();
    EXPECT_EQ(opened, (QList<QUrl>{deskkit::googleSearchUrl("Brain impact factor"),
                                   QUrl("https://www.markdownguide.org/basic-syntax/")}));

    // Without a title or journal, no search.
    shown->setTitle(std::nullopt);
    shown->setJournal(std::nullopt);
    opened.clear();
    summary().searchTitleInGoogle();
    summary().searchImpactFactorInGoogle();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SummaryTabTest, ReadPriorityAndRatingControls) {
    platform::LogCapture log;
    // Called directly with no paper shown. Both calls must only log and return, not reach for a
    // paper.
    summary().toggleReadStatus(true);
    summary().togglePriorityReadStatus(true);
    EXPECT_TRUE(log.contains("Unable to get paper when toggling read status"));
    EXPECT_TRUE(log.contains("Unable to get paper when toggling priorityRead status"));

    app::Paper* shown = paper("Marked");
    showPaper(shown);
    summary().readCheckbox()->click();
    EXPECT_TRUE(shown->read());
    EXPECT_TRUE(shown->supplementaryData()->readDate());

    // Priority makes the paper unread again.
    summary().priorityCheckbox()->click();
    // One click changes two values, and the paper has both at once. The other checkbox follows
    // only after the pending changes are processed.
    EXPECT_TRUE(shown->supplementaryData()->priorityRead());
    EXPECT_FALSE(shown->read());
    context->processPendingChanges();
    EXPECT_FALSE(summary().readCheckbox()->isChecked());

    // Made after the clicks above, so that it records the post of the rating alone.
    Posts posts({common::notification::deferRefreshLibrary()});
    summary().updateRating(4);
    EXPECT_EQ(shown->supplementaryData()->rating(), 4);
    EXPECT_EQ(posts.names(), QStringList{common::notification::deferRefreshLibrary()});
}

TEST_F(SummaryTabTest, RatingStarsSetClearAndFollowTheRating) {
    deskkit::RatingIndicator& stars = *summary().ratingControl();
    // No paper is shown yet, so there is nothing a click could rate.
    EXPECT_FALSE(stars.isEnabled());
    showPane();
    app::Paper* shown = paper("Starred");
    showPaper(shown);
    ASSERT_TRUE(stars.isEnabled());
    // Finds a star by asking the control for the level at each column, so the test needs no
    // knowledge of its sizes. The click lands two pixels inside the first column that matches: a
    // star starting at 60 is clicked at 62, at half height.
    const auto star = [&stars](int level) {
        for (int x = 0; x < stars.width(); ++x)
            if (stars.levelAt(x) == level) return QPoint(x + 2, stars.height() / 2);
        return QPoint();
    };
    Posts posts({common::notification::deferRefreshLibrary()});
    QTest::mouseClick(&stars, Qt::LeftButton, {}, star(4));
    EXPECT_EQ(shown->supplementaryData()->rating(), 4);
    // The star already set clears the rating.
    QTest::mouseClick(&stars, Qt::LeftButton, {}, star(4));
    EXPECT_EQ(shown->supplementaryData()->rating(), 0);
    // Setting and clearing each posted once.
    EXPECT_EQ(posts.names().size(), 2);

    // Set on the paper and not through the control, to show that the stars follow the paper as
    // well.
    shown->supplementaryData()->setRating(2);
    context->processPendingChanges();
    EXPECT_EQ(stars.value(), 2);
    showPaper(paper("Unrated"));
    // The next paper must not keep showing the two stars of the one before.
    EXPECT_EQ(stars.value(), 0);
}

TEST_F(SummaryTabTest, TitleAndAuthorsMarkTheSearchTerms) {
    app::Paper* shown = paper("Sleep and fatigue");
    shown->setAuthors("Müller A; Smith B");
    showPaper(shown);
    // The bar separates two terms. Case and diacritics are ignored, so "FATIGUE" marks "fatigue"
    // and "muller" marks "Müller", each in the spelling of the text.
    platform::NotificationCenter::defaultCenter().post(
        common::notification::searchTermUpdated(),
        {{common::notification::key::searchString(), QStringLiteral("FATIGUE | muller")}});
    // The marks are extra selections, which Qt paints over the text without changing the document.
    // They therefore cannot end up in a title or author list that is written back.
    const auto marked = [](const QTextEdit& view) {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& mark : view.extraSelections())
            texts << mark.cursor.selectedText();
        return texts;
    };
    EXPECT_EQ(marked(*summary().titleView()), QStringList{"fatigue"});
    EXPECT_EQ(marked(*summary().authorsView()), QStringList{"Müller"});
    // Here a post without a term takes the marks away, unlike in the preview, which keeps its
    // terms.
    platform::NotificationCenter::defaultCenter().post(common::notification::searchTermUpdated());
    EXPECT_TRUE(summary().authorsView()->extraSelections().isEmpty());
}

TEST_F(SummaryTabTest, NotesEditorOpensOnlyForAPaper) {
    EXPECT_FALSE(summary().showNotesEditor());
    // The window title takes the first eight words, so it ends at "past", and "the limit/end" is
    // left out.
    app::Paper* shown = paper("A title of nine words that runs past the limit/end");
    showPaper(shown);
    EXPECT_TRUE(summary().showNotesEditor());
    QWidget* editor = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle().startsWith("Edit Notes - ")) editor = window;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Edit Notes - A title of nine words that runs past");
    // Left open, the window would still be among the top-level windows that later tests search.
    delete editor;
}

// The token field.

TEST_F(SummaryTabTest, CompletionsFoldCaseAndDiacriticsMostUsedFirst) {
    // After these three papers "cancer" has three uses, "Cardiology" two, and "Çaveat" and "Other"
    // one each. For "ca" that gives cancer, Cardiology, Çaveat, and "Other" drops out because it
    // does not begin with the typed text.
    taggedPaper("One", {"Cardiology", "Çaveat", "cancer"});
    taggedPaper("Two", {"Cardiology", "cancer"});
    taggedPaper("Three", {"cancer", "Other"});
    app::Paper* shown = paper("Shown");
    showPane();
    showPaper(shown);
    focus(&field());
    QTest::keyClick(&field(), Qt::Key_C);
    // Pre-selection takes two letters in a row: the first moves standby1 to standby2, the second
    // moves that to active.
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::standby2);
    EXPECT_TRUE(field().shownCompletions().isEmpty()); // one character offers nothing
    QTest::keyClick(&field(), Qt::Key_A);
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::active);
    EXPECT_EQ(field().shownCompletions(), (QStringList{"cancer", "Cardiology", "Çaveat"}));
    // Active: the first is pre-selected and its remainder stands selected after the caret.
    EXPECT_EQ(field().selectedCompletion(), 0);
    EXPECT_EQ(field().toPlainText(), "cancer");
    // Two letters were typed and four were added. As the added ones are selected, the next key
    // replaces them, and the user can type on as if nothing had been filled in.
    EXPECT_EQ(field().textCursor().selectedText(), "ncer");

    // Backspace takes the completion and the last typed letter.
    QTest::keyClick(&field(), Qt::Key_Backspace);
    EXPECT_EQ(field().toPlainText(), "c");
    EXPECT_EQ(summary().typedPartialToken(), "c");
    // Deleting falls back to standby1, so one more letter reaches only standby2. The list opens
    // with nothing chosen and the field keeps "ca"; otherwise the completion just removed would
    // come straight back.
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::standby1);
    QTest::keyClick(&field(), Qt::Key_A);
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::standby2);
    EXPECT_EQ(field().selectedCompletion(), -1);
    EXPECT_EQ(field().toPlainText(), "ca");

    // Tab makes the typed text a token and the paper gets the tag.
    QTest::keyClick(&field(), Qt::Key_Tab);
    // The typed "ca" becomes the token, not "cancer", because no completion was chosen.
    EXPECT_EQ(field().tokens(), QStringList{"ca"});
    EXPECT_EQ(pane->window()->focusWidget(), &field());
    // The tag reaches the paper in a later pass of the event loop, after the key has been handled.
    QApplication::processEvents();
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{"ca"});
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::standby1);
    EXPECT_FALSE(summary().typedPartialToken());
}

TEST_F(SummaryTabTest, FocusPutsTheCaretAfterTheLastToken) {
    showPane();
    showPaper(taggedPaper("Shown", {"one", "two"}));
    // Leaves a selection behind for the return of the focus to clear. Typing over a selection of
    // all tokens would replace them.
    field().selectAll();
    focus(summary().titleView());
    focus(&field());
    EXPECT_EQ(field().tokens(), (QStringList{"one", "two"}));
    EXPECT_FALSE(field().textCursor().hasSelection());
    // A token takes up one position in the document, whatever the length of its label, so two
    // tokens put the caret at 2.
    EXPECT_EQ(field().textCursor().position(), 2);
}

// Four long tags all show whole: the field wraps them onto a further line and grows, rather than
// scrolling tokens out of sight at either side.
TEST_F(SummaryTabTest, FourTagsShowWholeInTheField) {
    showPane();
    showPaper(taggedPaper("Shown", {"Long COVID", "Myalgic encephalomyelitis",
                                    "Post-exertional malaise", "Orthostatic intolerance"}));
    focus(&field()); // the caret goes after the last token
    QCoreApplication::processEvents();
    ASSERT_EQ(field().tokens().size(), 4);
    // The size the laid-out text needs, set against the visible area. The one pixel allowed for
    // the height covers rounding, as the document measures in fractions.
    const QSizeF text = field().document()->size();
    EXPECT_LE(text.width(), field().viewport()->width());
    EXPECT_LE(text.height(), field().viewport()->height() + 1);
    EXPECT_EQ(field().horizontalScrollBar()->value(), 0);
    EXPECT_EQ(field().verticalScrollBar()->value(), 0);
}

TEST_F(SummaryTabTest, CompletionsLeaveOutTokensButNotTheTypedText) {
    // With "canine" already a token of the shown paper, "can" leaves two candidates of one use
    // each, and these come in alphabetical order. The label equal to the typed text is still
    // offered.
    taggedPaper("Other", {"cancer", "canine", "can"});
    app::Paper* shown = taggedPaper("Shown", {"canine"});
    showPane();
    showPaper(shown);
    focus(&field());
    // Starts at 0, a valid choice, so that the -1 checked below must have been written by the
    // call.
    int selected = 0;
    const auto found = summary().tokenFieldCompletions(field(), "can", 1, selected);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (QStringList{"can", "cancer"}));
    EXPECT_EQ(selected, -1); // standby1: nothing pre-selected

    // Escape: no completions for the rest of the token, again after it is finished.
    QTest::keyClicks(&field(), "ca");
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::disabled);
    QTest::keyClick(&field(), Qt::Key_N);
    EXPECT_TRUE(field().shownCompletions().isEmpty());
    // Finishing the token ends the effect of Escape: the status goes from disabled back to
    // standby1.
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_EQ(field().tokens(), (QStringList{"canine", "can"}));
    EXPECT_EQ(summary().autoSelectFirstSuggestion(), Status::standby1);
    QTest::keyClicks(&field(), "ca");
    // "can" has become a token as well, so of the three labels only "cancer" is left to offer.
    EXPECT_EQ(field().shownCompletions(), (QStringList{"cancer"}));
}

TEST_F(SummaryTabTest, EndingEditingAppliesTheTokens) {
    app::Tag* existing = tag("Fatigue");
    app::Paper* shown = paper("Shown");
    showPane();
    showPaper(shown);
    focus(&field());
    // A label differing only in case makes its own tag.
    QTest::keyClicks(&field(), "fatigue");
    // Made after the typing, so that it records only what ending the edit posts.
    Posts posts({common::notification::tagUpdated(), common::notification::deferRefreshLibrary()});
    focus(summary().titleView());
    EXPECT_EQ(field().tokens(), QStringList{"fatigue"});
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{"fatigue"});
    // The tag "Fatigue" gained no paper, so the label was matched with regard to case, although
    // completions ignore it.
    EXPECT_TRUE(existing->paperSet().isEmpty());
    EXPECT_TRUE(posts.names().contains(common::notification::tagUpdated()));
    // The refresh comes last, after the tags have changed, so that the library reads the new
    // state.
    EXPECT_EQ(posts.names().last(), common::notification::deferRefreshLibrary());

    // Without a paper, ending editing posts only the deferred refresh.
    showPaper(nullptr);
    pane->setRepresentedObject(app::NoSelectionView::Status::noSelection);
    posts.seen.clear();
    // Called directly, since with no paper shown there is no edit in the field to end.
    summary().tokenFieldDidEndEditing(field());
    EXPECT_EQ(posts.names(), QStringList{common::notification::deferRefreshLibrary()});
}

TEST_F(SummaryTabTest, ABackspacedTokenLeavesThePaperAndTheTagSidebarAtOnce) {
    // Stored settings outlast a test, and values left in these two could change which tags the
    // sidebar lists.
    for (const QString& key :
         {common::settings::tagCountScope(), common::settings::tagCountFilter()})
        platform::UserDefaults::standard().removeObject(key);
    app::Paper* shown = taggedPaper("Shown", {"one", "two"});
    // Declared before the sidebar, which is given its address, and so destroyed after it.
    app::LibraryArrayController papers(context);
    papers.setUp();
    papers.updateTags();
    app::TagsViewController sidebar(context, &papers);
    const auto listed = [&sidebar] {
        QStringList labels;
        for (int row = 0; row < sidebar.model().rowCount(); ++row)
            labels << sidebar.model().index(row, app::TagsTableModel::Label).data().toString();
        return labels;
    };
    // The list fills with a delay. Both labels must be seen first, or the later disappearance of
    // "two" would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList({"one", "two"}); }));

    showPane();
    showPaper(shown);
    focus(&field());
    // One key removes the whole token, since a token is a single position in the text.
    QTest::keyClick(&field(), Qt::Key_Backspace); // the caret stands after the last token
    EXPECT_EQ(field().tokens(), QStringList{"one"});
    EXPECT_TRUE(field().hasFocus());
    // Unlike typed text, a removed token changes the paper at once, without the focus leaving the
    // field.
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{"one"});
    // The tag itself stays in the library without papers; only the sidebar stops listing it.
    EXPECT_TRUE(app::tag(*context, "two")->paperSet().isEmpty());
    // The emptied tag leaves the sidebar while the field is still being edited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList{"one"}; }))
        << listed().join(", ").toStdString();

    focus(summary().titleView());
    // Ending the edit applies the tokens once more and must not bring the removed tag back.
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{"one"});
    EXPECT_EQ(field().tokens(), QStringList{"one"});
}

TEST_F(SummaryTabTest, UpdateTagsChangesOnlyWhatDiffers) {
    app::Tag* first = tag("dup");
    app::Tag* second = tag("dup");
    // Both tags carry the same label, so the identifier decides which is the first. This makes
    // sure that the names in the test agree with that order.
    ASSERT_LT(first->objectID(), second->objectID());
    app::Paper* item = taggedPaper("Item", {"a", "b"});
    Posts posts({common::notification::tagUpdated()});

    app::updateTags(*item, {"b", "a"}); // the same labels in another order
    // Labels are compared as a set: another order is no change and posts nothing.
    EXPECT_TRUE(posts.seen.isEmpty());

    // A label that several tags carry joins the first of them, never a new tag.
    app::updateTags(*item, {"b", "dup"});
    EXPECT_EQ(item->sortedTagLabels(), (QStringList{"b", "dup"}));
    EXPECT_EQ(first->paperSet(), QList<app::Paper*>{item});
    EXPECT_TRUE(second->paperSet().isEmpty());
    // One label left and one came, yet the call as a whole posts once.
    EXPECT_EQ(posts.seen.size(), 1);

    // Removing it leaves every tag of that label the paper carries.
    second->addPapersObject(item);
    app::updateTags(*item, {"b"});
    EXPECT_EQ(item->sortedTagLabels(), QStringList{"b"});
    EXPECT_TRUE(first->paperSet().isEmpty() && second->paperSet().isEmpty());
    EXPECT_TRUE(app::tag(*context, "a")); // an emptied tag stays
}

// Undo and redo put back a paper's tags and notes in the library; the tab shows them at once,
// without the paper being selected again.
TEST_F(SummaryTabTest, UndoAndRedoOfTagsAndNotesShowWithoutReselecting) {
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    app::Paper* shown = taggedPaper("Shown", {"fatigue"});
    context->processPendingChanges();
    // Making the paper and its tag was recorded too. With those steps dropped, the first undo
    // takes back the typed tag and not the preparation.
    context->undoManager()->removeAllActions();
    showPane();
    showPaper(shown);
    platform::UndoManager& undo = *context->undoManager();
    // Has to run after each step. Edits are grouped for undo by event, so without it two steps
    // could fall into one group and a single undo would take back both.
    const auto settled = [] {
        QApplication::processEvents(); // the event's edits close their undo group
        QApplication::processEvents();
    };

    // A tag typed into the field, applied when the field loses the focus.
    focus(&field());
    QTest::keyClicks(&field(), "sleep");
    focus(summary().titleView());
    settled();
    ASSERT_EQ(shown->sortedTagLabels(), (QStringList{"fatigue", "sleep"}));
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    settled();
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{"fatigue"});
    // The field shows the undone state although showPaper() was not called again.
    EXPECT_EQ(field().tokens(), QStringList{"fatigue"});
    undo.redo();
    settled();
    EXPECT_EQ(field().tokens(), (QStringList{"fatigue", "sleep"}));

    // Notes typed in the editing tab, written when the focus leaves them.
    summary().toggleNotesTab();
    // The leading dash makes a Markdown list item, so the preview can be checked for the list
    // element.
    QTest::keyClicks(summary().notesEditingView(), "- rested");
    focus(summary().titleView());
    settled();
    ASSERT_EQ(shown->supplementaryData()->notes(), "- rested");
    ASSERT_TRUE(page().contains("<li>rested</li>"));
    undo.undo();
    settled();
    // Undo restores notes that were never set, which is not the same as empty text.
    EXPECT_EQ(shown->supplementaryData()->notes(), std::nullopt);
    EXPECT_FALSE(page().contains("rested")) << page().toStdString();
    EXPECT_EQ(summary().notesEditingView()->toPlainText(), QString());
    undo.redo();
    settled();
    EXPECT_TRUE(page().contains("<li>rested</li>")) << page().toStdString();
    EXPECT_EQ(summary().notesEditingView()->toPlainText(), "- rested");
    // The tags stayed as the redo left them.
    EXPECT_EQ(field().tokens(), (QStringList{"fatigue", "sleep"}));
}

TEST_F(SummaryTabTest, TokenMenuFiltersShowsNotesAndSearchesUntagged) {
    app::Paper* shown = taggedPaper("Shown", {"sleep"});
    shown->supplementaryData()->setRating(4);
    showPaper(shown);
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(summary().tokenFieldMenuForToken(field(), "sleep"));
    ASSERT_TRUE(menu);
    // The separator counts as an item, so the actions below are at 0, 1 and 3.
    EXPECT_EQ(shownItems(*menu),
              (QStringList{"Filter to sleep", "Show Notes for sleep", "-", "Search in Untagged"}));
    for (const QAction* item : menu->actions())
        EXPECT_TRUE(item->shortcut().isEmpty());
    // An "&" in a label is shown, not taken as a mnemonic mark.
    std::unique_ptr<QMenu> ampersand(summary().tokenFieldMenuForToken(field(), "R&D"));
    EXPECT_EQ(shownItems(*ampersand),
              (QStringList{"Filter to R&D", "Show Notes for R&D", "-", "Search in Untagged"}));

    Posts posts({common::notification::tagToggled(), common::notification::search()});
    // Runs the action as if it had been chosen, without opening the menu.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(app::tag(*context, "sleep")->active());
    menu->actions().at(1)->trigger();
    ASSERT_EQ(notesShown.size(), 1);
    EXPECT_EQ(notesShown.first().second, app::tag(*context, "sleep"));
    EXPECT_EQ(notesShown.first().first, QList<app::Paper*>{shown});
    menu->actions().at(3)->trigger();
    // Two posts for three actions: showing the notes goes through another path and posts neither
    // of these names.
    ASSERT_EQ(posts.names(),
              (QStringList{common::notification::tagToggled(), common::notification::search()}));
    // The search carries the label under the key for untagged papers and nothing else, as the
    // whole map is compared.
    EXPECT_EQ(posts.seen.last().userInfo,
              (QVariantMap{{common::notification::key::untagged(), QStringLiteral("sleep")}}));
}

} // namespace
