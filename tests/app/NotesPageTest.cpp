/*
 * Checks how a list of papers becomes the HTML of the notes page, and how the page and its window
 * then filter, highlight, search, copy, follow links and redraw. The usual path is to create
 * papers, hand them to a page or window, render, and read back the HTML given to the web view,
 * whole where the structure matters and by fragment elsewhere. Rendering and notifications take
 * effect before the call returns, so results are read at once. Link targets, logging rules and the
 * clipboard are shared by the process; the first are emptied in teardown, the logging rules by the
 * test that sets them.
 */
#include "Library.h"
#include "WebViewClicks.h"

#include "app/detail/NotesCSS.h"
#include "app/detail/NotesLinks.h"
#include "app/detail/NotesPage.h"
#include "app/detail/NotesWindow.h"
#include "app/text/TemplateExpander.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "platform/desktop/WebView.h"
#include "platform/log/Logger.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

using app::NotesPage;

// Only 13 characters long, yet enough to put a paper on the page because it is a list; 200
// characters of plain text are not, as the cases below show.
const QString kListNote = QStringLiteral("- first point");

class NotesPageTest : public Library {
protected:
    void TearDown() override {
        app::NotesLinks::setTargets({});
        Library::TearDown();
    }

    // A paper with notes, a rating and, unless the year is 0, a publication date.
    app::Paper* noted(const QString& title, const QString& notes, int rating = 0, int year = 2020) {
        app::Paper* made = paper(title);
        made->supplementaryData()->setNotes(notes);
        made->supplementaryData()->setRating(qint16(rating));
        // Noon on the first of June falls in the same year in every time zone, so the year in the
        // heading does not depend on where the test runs.
        if (year) made->setPublicationDate(QDateTime(QDate(year, 6, 1), QTime(12, 0), Qt::UTC));
        return made;
    }

    // As the page writes it, "&" escaped.
    static QString link(const app::Paper* paper) {
        // The URL is dereferenced unchecked, so the paper must have one.
        return app::internalObjectURL(*paper)->replace("&", "&amp;");
    }
    static QString page(const QString& fragment) {
        return NotesPage::page(app::NotesCSS::shared().notes(), fragment);
    }
    static QString emptyPage() {
        return NotesPage::emptyPage(app::NotesCSS::shared().notesUnavailable());
    }
    static QString rendered(NotesPage& notes) {
        notes.renderNotes();
        return notes.webView().pageHTML();
    }
};

TEST_F(NotesPageTest, PageStringsForEachCase) {
    app::Paper* dated = noted("Fatigue study", kListNote, 4);
    app::Paper* undated = noted("Undated study", kListNote, 0, 0);
    app::Paper* bracketed = noted("Bracket study", "- dose () ok", 0);
    // The top rating does not help: notes judged too short leave the paper out whatever its stars.
    app::Paper* shortNotes = noted("Short study", QString(200, u'x'), 5);
    app::Paper* noNotes = paper("Bare study");
    // The abstract goes in front as HTML. If that block ran on into the notes, the asterisks and
    // the dash would appear literally, so the note has one of each.
    app::Paper* abstracted = noted("Abstract study", "**Bold** point\n" + kListNote, 0);
    abstracted->supplementaryData()->setAbstract(QStringLiteral("Cells divide."));

    struct Case {
        const char* name;
        // No value means setPapers() gets no list at all, which differs from a list whose papers
        // all drop out; both end in the empty page.
        std::optional<QList<app::Paper*>> papers;
        QString expected;
    };
    // Headings follow the data: a rating of 4 gives four stars and 0 gives none. In the last case
    // the middle paper is skipped without leaving a rule behind, so two shown papers have one rule
    // between them.
    const QList<Case> cases = {
        {"no papers set", std::nullopt, emptyPage()},
        {"only short notes and none", QList<app::Paper*>{shortNotes, noNotes}, emptyPage()},
        {"dated and rated", QList<app::Paper*>{dated},
         page("<h1><a href=\"" + link(dated) +
              "\">Fatigue study</a> (2020) ★★★★</h1>\n<h5></h5>\n<ul>\n<li>first "
              "point</li>\n</ul>\n")},
        {"no year gives no empty brackets", QList<app::Paper*>{undated},
         page("<h1><a href=\"" + link(undated) +
              "\">Undated study</a></h1>\n<h5></h5>\n<ul>\n<li>first point</li>\n</ul>\n")},
        {"a note's own \" ()\" goes", QList<app::Paper*>{bracketed},
         page("<h1><a href=\"" + link(bracketed) +
              "\">Bracket study</a> (2020)</h1>\n<h5></h5>\n<ul>\n<li>dose ok</li>\n</ul>\n")},
        {"notes after an abstract are still Markdown", QList<app::Paper*>{abstracted},
         page("<h1><a href=\"" + link(abstracted) +
              "\">Abstract study</a> (2020)</h1>\n<h5></h5>\n<details><summary>Abstract</summary>"
              "<abstract><br>Cells divide.</abstract></details>\n<p><strong>Bold</strong> "
              "point</p>\n<ul>\n<li>first point</li>\n</ul>\n")},
        {"two papers, one bold rule", QList<app::Paper*>{dated, shortNotes, undated},
         page(
             "<h1><a href=\"" + link(dated) +
             "\">Fatigue study</a> (2020) ★★★★</h1>\n<h5></h5>\n<ul>\n<li>first point</li>\n</ul>\n"
             "<p><hr class=\"bold\"></p>\n<h1><a href=\"" +
             link(undated) +
             "\">Undated study</a></h1>\n<h5></h5>\n<ul>\n<li>first point</li>\n</ul>\n")},
    };
    for (const Case& c : cases) {
        // A new page for each case, so no papers carry over from the one before.
        NotesPage notes;
        notes.setPapers(c.papers);
        EXPECT_EQ(rendered(notes), c.expected) << c.name;
    }
}

TEST_F(NotesPageTest, MarkupInATitleShowsAsWrittenOnThePageAndWhenCopied) {
    const QString title = QStringLiteral("<i>Drosophila</i> sleep <img src=\"/tmp/a.png\">");
    app::Paper* item = noted(title, kListNote);
    item->setUrl(QUrl("https://example.org/a"));
    NotesPage notes;
    notes.setPapers(QList<app::Paper*>{item});
    const QString html = rendered(notes);
    EXPECT_FALSE(html.contains("<img")) << html.toStdString();
    EXPECT_FALSE(html.contains("<i>"));
    // The view decodes entities once, so finding the title as typed also rules out escaping it
    // twice.
    EXPECT_TRUE(notes.webView().toPlainText().contains(title));
    notes.copy();
    const QString copied = QApplication::clipboard()->mimeData()->html();
    EXPECT_FALSE(copied.contains("<img")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("&lt;i&gt;Drosophila&lt;/i&gt;"));
}

TEST_F(NotesPageTest, TheDeveloperToolPrintsATitlesMarkupEscaped) {
    noted("<img src=\"/tmp/a.png\"> study", kListNote);
    // The tool is another process and reads the library from its file, so the papers must be saved
    // before it starts.
    context->save();
    QProcess devtool;
    devtool.start(QStringLiteral(LUMETRA_DEVTOOL), {QStringLiteral("notes"), path});
    ASSERT_TRUE(devtool.waitForFinished(90000));
    ASSERT_EQ(devtool.exitCode(), 0) << devtool.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(devtool.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("&lt;img src=&quot;/tmp/a.png&quot;&gt; study"))
        << printed.toStdString();
    EXPECT_FALSE(printed.contains("<img"));
}

TEST_F(NotesPageTest, ANoteLinksTitleCannotPointItElsewhere) {
    // The title carries Markdown punctuation percent-encoded twice: %255D becomes %5D and then a
    // closing bracket, which would end the link text early if it were written unescaped.
    const auto line = common::noteLinkFromLumetraURLString(
        "lumetra://?doi=10.1000/x&title=x%255D%2528https%253A%252F%252Fevil.example%2529%2520%255B"
        "%2520www.evil.example");
    ASSERT_TRUE(line);
    const QString html = platform::MarkdownRenderer::html(*line);
    // One link in all: the title opens no second one, and its bare web address is not turned into
    // one either.
    EXPECT_EQ(html.count("href="), 1) << html.toStdString();
    EXPECT_TRUE(html.contains(R"(href="lumetra://?doi=10.1000/x")")) << html.toStdString();
}

TEST_F(NotesPageTest, RatingFilterSnapsLowValuesToOffAndHidesLowerRatings) {
    app::Paper* low = noted("Low", kListNote, 0);
    app::Paper* three = noted("Three", kListNote, 3);
    app::Paper* five = noted("Five", kListNote, 5);
    app::NotesWindow window;
    window.showNotes({low, three, five}, nullptr);
    // Both values snap back to 0 in the control and in the page, so even the unrated paper stays
    // visible.
    for (int value : {1, 2}) {
        window.ratingControl().setValue(value);
        EXPECT_EQ(window.ratingControl().value(), 0);
        EXPECT_EQ(window.page().rating(), 0);
        EXPECT_TRUE(window.page().webView().pageHTML().contains(">Low<"));
    }
    // With the limit at 4, the papers rated 0 and 3 go and the one rated 5 stays.
    window.ratingControl().setValue(4);
    const QString html = window.page().webView().pageHTML();
    EXPECT_FALSE(html.contains(">Low<"));
    EXPECT_FALSE(html.contains(">Three<"));
    EXPECT_TRUE(html.contains(">Five<"));
}

TEST_F(NotesPageTest, HighlightsTheTagsLabelVariantsOnlyWhenATagIsSet) {
    app::Paper* item = noted("Sleep", "- sleep and fatigue notes", 0);
    app::Tag* label = tag("sleep|fatigue");
    // The highlight terms are logged at debug level, so that level is switched on before anything
    // renders.
    QLoggingCategory::setFilterRules(QStringLiteral("*/UI.debug=true"));
    platform::LogCapture capture;
    {
        NotesPage notes;
        notes.setHighlightSearchTerm(true);
        notes.setPapers(QList<app::Paper*>{item});
        // The option alone changes nothing: the words come from the tag, whose label is split at
        // the bar into "sleep" and "fatigue".
        EXPECT_FALSE(rendered(notes).contains("<strong>"));
        EXPECT_FALSE(capture.contains("Highlight: \"sleep\", \"fatigue\""));
        notes.setTag(label);
        const QString html = rendered(notes);
        EXPECT_TRUE(html.contains("<strong>sleep</strong> and <strong>fatigue</strong>"))
            << html.toStdString();
        EXPECT_TRUE(capture.contains("Highlight: \"sleep\", \"fatigue\""));
    }
    // The rules hold for the whole process; an empty string drops them so later tests log as
    // usual.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(NotesPageTest, CopyPutsTheExternalFragmentAloneAsHTML) {
    app::Paper* item = noted("Copied", kListNote, 2);
    item->setUrl(QUrl("https://example.org/a"));
    noted("Short", "tiny", 5);
    NotesPage notes;
    // Known text put there first, so a copy that does nothing can be told from one that clears the
    // clipboard.
    QApplication::clipboard()->setText("before");
    notes.copy(); // no papers set: nothing copied
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    notes.setPapers(QList<app::Paper*>{item});
    // Copied without a render beforehand: copy() builds its own fragment from the papers.
    notes.copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{"text/html"});
    // Unlike the page, the copy links to the paper's own URL, shows no stars despite the rating of
    // 2, and has neither the empty h5 nor the surrounding page.
    EXPECT_EQ(data->html(), "<h1><a href=\"https://example.org/a\">Copied</a> (2020)</h1>\n"
                            "<ul>\n<li>first point</li>\n</ul>\n");
}

TEST_F(NotesPageTest, ToggleAndFilterStayWhenTheWindowIsShownAgain) {
    app::Paper* item = noted("Tagged", kListNote, 4);
    item->tag("alpha");
    app::NotesWindow window;
    window.showNotes({item}, nullptr);
    EXPECT_EQ(window.windowTitle(), "Notes");
    window.toggleShowTags();
    window.toggleHighlightSearch();
    window.ratingControl().setValue(3);
    EXPECT_TRUE(window.page().webView().pageHTML().contains("<p class=\"tags\">"));

    app::Tag* other = tag("beta");
    // Another tag changes the title, but the options and the filter belong to the window and must
    // survive. Page and menu actions are both checked, since they hold the state separately. The
    // paper's rating of 4 keeps it above the limit of 3.
    window.showNotes({item}, other);
    EXPECT_EQ(window.windowTitle(), "Notes — beta");
    EXPECT_TRUE(window.page().showTags());
    EXPECT_TRUE(window.showTagsAction().isChecked());
    EXPECT_TRUE(window.page().highlightSearchTerm());
    EXPECT_TRUE(window.highlightAction().isChecked());
    EXPECT_EQ(window.page().rating(), 3);
    EXPECT_TRUE(window.page().webView().pageHTML().contains("<p class=\"tags\">"));

    window.toggleShowTags();
    EXPECT_FALSE(window.page().webView().pageHTML().contains("<p class=\"tags\">"));
}

TEST_F(NotesPageTest, PapersDeletedSinceTheListWasSetAreLeftOut) {
    app::Paper* kept = noted("Kept", kListNote);
    app::Paper* gone = noted("Gone", kListNote);
    NotesPage notes;
    // The deleted paper stands first, so the render has to get past it to reach the one that is
    // kept.
    notes.setPapers(QList<app::Paper*>{gone, kept});
    context->deleteObject(gone);
    context->save();
    const QString html = rendered(notes);
    EXPECT_TRUE(html.contains(">Kept<"));
    EXPECT_FALSE(html.contains(">Gone<"));
    // The page's list has shrunk from two to one, so the deleted paper is gone from it and not
    // merely hidden.
    EXPECT_EQ(notes.papers()->size(), 1);
}

TEST_F(NotesPageTest, RedrawsWhenNotesOrTheSearchTermChange) {
    app::Paper* item = noted("Live", kListNote);
    NotesPage notes;
    notes.setPapers(QList<app::Paper*>{item});
    notes.renderNotes();
    item->supplementaryData()->setNotes("- changed point");
    platform::NotificationCenter::defaultCenter().post(common::notification::notesUpdated());
    EXPECT_TRUE(notes.webView().pageHTML().contains("changed point"));
    // Changed once more because a redraw of unchanged notes would look the same as no redraw.
    item->supplementaryData()->setNotes("- again");
    platform::NotificationCenter::defaultCenter().post(common::notification::searchTermUpdated());
    EXPECT_TRUE(notes.webView().pageHTML().contains("again"));
}

TEST_F(NotesPageTest, LinksGoToTheBrowserOrTheLinkHandlerAndNeverReplaceThePage) {
    QList<QUrl> browser;
    QList<QUrl> incoming;
    app::NotesLinks::setTargets(
        {[&](const QUrl& url) { browser << url; }, [&](const QUrl& url) { incoming << url; }});
    struct Case {
        const char* text;
        const char* url;
        // How many times each target is expected to be called for one click, 0 or 1.
        int browser;
        int incoming;
    };
    // The last scheme begins with "http" without being it, so a test on the prefix alone would
    // wrongly open the browser.
    const Case cases[] = {
        {"secure", "https://example.org/x", 1, 0}, {"plain", "http://example.org/y", 1, 0},
        {"own", "lumetra://?doi=10.1/x", 0, 1},    {"local", "file:///etc/passwd", 0, 0},
        {"script", "javascript:alert(1)", 0, 0},   {"odd", "httpfoo://x", 0, 0}};
    QStringList items;
    for (const Case& c : cases)
        items << QStringLiteral("- [%1](%2)").arg(c.text, c.url);
    NotesPage notes;
    notes.resize(600, 500);
    notes.setPapers(QList<app::Paper*>{noted("Links", items.join(u'\n'))});
    notes.renderNotes();
    // The clicks need laid-out text to land on, so the page is shown and its events are processed
    // first.
    notes.show();
    QApplication::processEvents();
    const QString before = notes.webView().toPlainText();

    for (const Case& c : cases) {
        browser.clear();
        incoming.clear();
        clickText(notes.webView(), c.text);
        // QList(count, value) repeats the value: 1 expects exactly this URL and 0 expects an empty
        // list.
        EXPECT_EQ(browser, QList<QUrl>(c.browser, QUrl(c.url))) << c.url;
        EXPECT_EQ(incoming, QList<QUrl>(c.incoming, QUrl(c.url))) << c.url;
        EXPECT_EQ(notes.webView().toPlainText(), before) << c.url;
        EXPECT_TRUE(notes.webView().source().isEmpty()) << c.url;
    }
}

TEST_F(NotesPageTest, FindCommandsFocusTheFieldOrOnlyLog) {
    app::NotesWindow window;
    window.showNotes({noted("Find", "- alpha beta alpha")}, nullptr);
    platform::LogCapture capture;
    window.performFindPanelAction(2);
    window.performFindPanelAction(3);
    window.performFindPanelAction(7);
    EXPECT_TRUE(capture.contains("Find next"));
    EXPECT_TRUE(capture.contains("Find previous"));
    EXPECT_TRUE(capture.contains("Ignore"));
    // No selection means the three commands above ran no search, although the text has a word that
    // occurs twice.
    EXPECT_FALSE(window.page().webView().textCursor().hasSelection());
    // The search ignores case, so capitals find the first, lower-case "alpha".
    window.page().find("ALPHA");
    EXPECT_EQ(window.page().webView().textCursor().selectedText(), "alpha");
}

TEST_F(NotesPageTest, TypingInTheSearchFieldSearchesAsItGoesAndReturnMovesOn) {
    app::NotesWindow window;
    // The two matches differ in case so that indexOf(), which respects case, can locate each one,
    // while the field's search treats them alike.
    window.showNotes({noted("Typed", "- alpha beta ALPHA gamma")}, nullptr);
    const platform::WebView& view = window.page().webView();
    const int first = int(view.toPlainText().indexOf("alpha"));
    const int second = int(view.toPlainText().indexOf("ALPHA"));
    QTest::keyClicks(&window.searchField(), "al");
    EXPECT_EQ(view.textCursor().selectedText(), "al");
    EXPECT_EQ(view.textCursor().selectionStart(), first);
    // Each letter searches again from the start of the current match; searching from its end would
    // jump on to "ALPHA".
    QTest::keyClicks(&window.searchField(), "pha"); // typing on keeps the match in place
    EXPECT_EQ(view.textCursor().selectedText(), "alpha");
    EXPECT_EQ(view.textCursor().selectionStart(), first);
    QTest::keyClick(&window.searchField(), Qt::Key_Return);
    EXPECT_EQ(view.textCursor().selectionStart(), second);
    // A shorter term also starts from the current match, so the selection shrinks to "ALPH" and
    // does not return to the first word.
    QTest::keyClick(&window.searchField(), Qt::Key_Backspace);
    EXPECT_EQ(view.textCursor().selectedText(), "ALPH");
    QTest::keyClicks(&window.searchField(), "x"); // found nowhere: the match stays
    EXPECT_EQ(view.textCursor().selectionStart(), second);
}

TEST_F(NotesPageTest, RefreshAsksForTheNotesAgain) {
    int posted = 0;
    QObject owner;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, common::notification::reloadNotesWindow(), [&](const auto&) { ++posted; });
    app::NotesWindow window;
    window.refreshAction().trigger();
    EXPECT_EQ(posted, 1);
}

TEST(NotesCSSTest, SheetsAreReadOnceAndAnUnreadableOneIsEmpty) {
    QTemporaryDir folder;
    // A directory by that name separates the two failures: a sheet that exists but cannot be read
    // gives an empty string, while a missing one ends the program.
    QDir(folder.path()).mkdir("Notes.css"); // exists but cannot be read as a file
    QFile preview(folder.filePath("NotesPreview.css"));
    ASSERT_TRUE(preview.open(QIODevice::WriteOnly));
    preview.write("body { color: red; }");
    preview.close();
    app::NotesCSS sheets(folder.path());
    EXPECT_EQ(sheets.notes(), QString());
    EXPECT_EQ(sheets.notesPreview(), "body { color: red; }");
    // With the file gone, the same text can only come from what the first call kept.
    QFile::remove(folder.filePath("NotesPreview.css"));
    EXPECT_EQ(sheets.notesPreview(), "body { color: red; }");
    EXPECT_FALSE(app::NotesCSS::shared().notes().isEmpty());
}

TEST(NotesCSSDeathTest, AMissingSheetEndsTheProgram) {
    // The threadsafe style runs the test binary afresh for the child process instead of going on
    // from a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir folder;
    // Runs in the child process; the text is matched against what it writes to standard error.
    EXPECT_DEATH(app::NotesCSS(folder.path()).notesUnavailable(),
                 "Unable to get NotesUnavailable.css");
}

} // namespace
