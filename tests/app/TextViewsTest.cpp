/*
 * Exercises the text views for a paper's abstract and authors: context menus, the items that act
 * on a selection, pasting, the marking of search terms and the loss of the selection with the
 * focus. Each test sets a text, selects part of it or sends an event, and reads the outcome from
 * the text, the model or the posted notifications. Views and tests meet at the default
 * notification centre, so a Posted object has to be made before the action whose posts it records.
 */
#include "Library.h"

#include "app/detail/AbstractTextView.h"
#include "app/model/TagQueries.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "hostkit/AuthorsTextView.h"
#include "hostkit/TextCaseTransforms.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace notification = common::notification;

namespace {

// The notifications of the names posted while it exists.
class Posted : public QObject {
public:
    explicit Posted(const QStringList& names) {
        for (const QString& name : names)
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const platform::Notification& n) { posts << n; });
    }
    QList<platform::Notification> posts;
};

// Selects the first occurrence of the text. A failed ASSERT leaves this helper but not the calling
// test, which then goes on with the old selection.
void selectText(QTextEdit& view, const QString& text) {
    const qsizetype start = view.toPlainText().indexOf(text);
    ASSERT_GE(start, 0) << text.toStdString();
    QTextCursor cursor = view.textCursor();
    // The first call moves anchor and position together, the second moves the position alone. For
    // "Jones" in "Smith J; Jones K" the anchor stays at 9 and the position ends at 14.
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + text.size()), QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so the selection reaches the view just through this call.
    view.setTextCursor(cursor);
}

QStringList titles(const QMenu& menu) {
    QStringList shown;
    // Separators appear as "-", so an expected list fixes their place as well as the items' texts.
    for (const QAction* item : menu.actions())
        shown << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return shown;
}

// Extra selections are painted over the text and are not part of the document, so they have to be
// read separately from it.
QStringList marked(const QTextEdit& view) {
    QStringList texts;
    for (const QTextEdit::ExtraSelection& mark : view.extraSelections())
        texts << mark.cursor.selectedText();
    return texts;
}

class TextViews : public Library {};

TEST_F(TextViews, AddToTagsMakesTheLabelFromTheSelection) {
    // Capitals survive in "ME/CFS" and "IL-6", yet "mRNA" becomes "Mrna": merely raising the first
    // letter would give "MRNA".
    const std::pair<const char*, const char*> cases[] = {
        {"chronic fatigue syndrome", "Chronic Fatigue Syndrome"},
        {"ME/CFS patients", "ME/CFS Patients"},
        {"mRNA", "Mrna"},
        {"IL-6  levels", "IL-6  Levels"}, // two spaces stay two
        {"2019 cohort", "2019 Cohort"},
    };
    for (const auto& [selection, label] : cases)
        EXPECT_EQ(app::AbstractTextView::tagLabel(selection), label) << selection;

    app::Paper* shown = paper();
    app::AbstractTextView view;
    view.setPlainText(
        QStringLiteral("Patients with chronic fatigue syndrome and ME/CFS patients."));
    selectText(view, QStringLiteral("chronic fatigue syndrome"));
    Posted posted({notification::tagUpdated()});
    view.addToTags(); // no paper given yet: nothing
    EXPECT_TRUE(shown->tagSet().isEmpty());
    EXPECT_TRUE(posted.posts.isEmpty());

    view.setPaperSource([shown] { return shown; });
    // The cache gets an entry first, as finding it empty at the end would otherwise prove nothing
    // about adding a tag.
    app::setCachedTagPaperCounts(*context, {{shown->objectID(), 7}});
    view.addToTags();
    selectText(view, QStringLiteral("ME/CFS patients"));
    view.addToTags();
    EXPECT_EQ(shown->sortedTagLabels(),
              QStringList({"Chronic Fatigue Syndrome", "ME/CFS Patients"}));
    // The call made without a paper posted nothing, so these are one post for each of the two
    // later calls.
    EXPECT_EQ(posted.posts.size(), 2);
    EXPECT_TRUE(app::cachedTagPaperCounts(*context).isEmpty());
}

TEST_F(TextViews, MenusWithAndWithoutSelection) {
    app::AbstractTextView abstract;
    hostkit::AuthorsTextView authors;
    for (QTextEdit* view :
         {static_cast<QTextEdit*>(&abstract), static_cast<QTextEdit*>(&authors)}) {
        view->setPlainText(QStringLiteral("Levels of mRNA levels"));
        // makeContextMenu belongs to the two view classes and not to QTextEdit, so the pointer is
        // compared to choose the object to call. The caller owns the menu.
        std::unique_ptr<QMenu> standard(view == &abstract ? abstract.makeContextMenu({})
                                                          : authors.makeContextMenu({}));
        // Without a selection the menu is Qt's own, whose exact entries are not fixed here; it is
        // known by its length and the lack of case items.
        EXPECT_FALSE(titles(*standard).contains("UPPER CASE"));
        EXPECT_GT(standard->actions().size(), 3);
    }
    selectText(abstract, QStringLiteral("mRNA"));
    selectText(authors, QStringLiteral("mRNA"));
    std::unique_ptr<QMenu> abstractMenu(abstract.makeContextMenu({}));
    std::unique_ptr<QMenu> authorsMenu(authors.makeContextMenu({}));
    // With a selection the menu has exactly five entries. Other tests pick items by these
    // positions, so a change of order here breaks them too.
    EXPECT_EQ(titles(*abstractMenu),
              QStringList({"Add to Tags", "-", "UPPER CASE", "lower case", "Capitalised"}));
    EXPECT_EQ(titles(*authorsMenu),
              QStringList({"Search Authors", "-", "UPPER CASE", "lower case", "Capitalised"}));
}

TEST_F(TextViews, CaseItemsChangeOnlyTheSelection) {
    // The item is a position in the menu for a selection: 0 is "Add to Tags", 1 the separator, and
    // 2 to 4 are the case items.
    const struct {
        int item;
        const char* expected;
    } cases[] = {
        {2, "Levels of MRNA LEVELS here"},
        {3, "Levels of mrna levels here"},
        {4, "Levels of Mrna Levels here"},
    };
    for (const auto& c : cases) {
        app::AbstractTextView view;
        view.setPlainText(QStringLiteral("Levels of mRNA levels here"));
        selectText(view, QStringLiteral("mRNA levels"));
        std::unique_ptr<QMenu> menu(view.makeContextMenu({}));
        menu->actions().at(c.item)->trigger();
        EXPECT_EQ(view.toPlainText(), c.expected) << c.item;
        // A single undo has to bring the whole text back, so the change must be one undo step.
        // Removing and inserting as two steps would leave the text half restored.
        view.document()->undo();
        EXPECT_EQ(view.toPlainText(), "Levels of mRNA levels here") << c.item;
    }
    app::AbstractTextView empty; // nothing selected: nothing changes
    empty.setPlainText(QStringLiteral("mRNA"));
    std::unique_ptr<QMenu> standard(empty.makeContextMenu({}));
    // The menu for no selection lacks the case items, so they are requested directly to show that
    // triggering them does no harm.
    for (QAction* item : hostkit::caseTransformMenuItems(empty, standard.get()))
        item->trigger();
    EXPECT_EQ(empty.toPlainText(), "mRNA");
}

TEST_F(TextViews, PasteCleansOnlyIntoAnEmptyAbstract) {
    const QString pasted = QStringLiteral(
        "<p>Abstract: BACKGROUND: Tea is popular.</p><p>METHODS: We asked people.</p>");
    // With the setting on, headings move to their own line without the colon. With it off they
    // stay inline, but the tags and the leading "Abstract:" still go. Into a view that already
    // holds text the clipboard goes in literally, tags included, whatever the setting says.
    const struct {
        bool sanitise;
        bool empty;
        const char* expected;
    } cases[] = {
        {true, true, "BACKGROUND\nTea is popular.\n\nMETHODS\nWe asked people."},
        {false, true, "BACKGROUND: Tea is popular.\n\nMETHODS: We asked people."},
        {true, false,
         "Old text. <p>Abstract: BACKGROUND: Tea is popular.</p><p>METHODS: We "
         "asked people.</p>"},
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        defaults.set(common::settings::automaticallySanitiseAbstract(), c.sanitise);
        QApplication::clipboard()->setText(pasted);
        app::AbstractTextView view;
        if (!c.empty) {
            view.setPlainText(QStringLiteral("Old text. "));
            // setPlainText leaves the cursor at the start, where the paste would land in front of
            // the old text.
            view.moveCursor(QTextCursor::End);
        }
        view.paste();
        EXPECT_EQ(view.toPlainText(), c.expected) << c.sanitise << c.empty;
        // Cleaning must work on what is inserted and leave the clipboard alone, which may be
        // pasted elsewhere.
        EXPECT_EQ(QApplication::clipboard()->text(), pasted);
    }
    // The defaults are shared by the whole process, and the last row leaves the setting on.
    defaults.set(common::settings::automaticallySanitiseAbstract(), false);
}

TEST_F(TextViews, SearchTermsAreMarkedIgnoringCaseAndDiacritics) {
    hostkit::AuthorsTextView view;
    view.setPlainText(QStringLiteral("MÜLLER A; Fatigue B; Smith C"));
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The bar separates two terms, and each is marked wherever it occurs.
    centre.post(notification::searchTermUpdated(),
                {{notification::key::searchString(), QStringLiteral("müller | fatigue")}});
    EXPECT_EQ(marked(view), QStringList({"MÜLLER", "Fatigue"}));
    EXPECT_EQ(view.toPlainText(), "MÜLLER A; Fatigue B; Smith C"); // marks only
    view.setPlainText(QStringLiteral("Muller X; Müller Y"));       // new text, marked again
    // The view remembers the terms of the last post. "Muller" matches although the term has an
    // umlaut, so both sides are compared without diacritics.
    EXPECT_EQ(marked(view), QStringList({"Muller", "Müller"}));
    // A post without a search string ends the search and clears the marks.
    centre.post(notification::searchTermUpdated());
    EXPECT_TRUE(view.extraSelections().isEmpty());
}

TEST_F(TextViews, SearchAuthorsPostsTheSelectionAsAnAuthorSearch) {
    hostkit::AuthorsTextView view;
    view.setPlainText(QStringLiteral("Smith J; Jones K"));
    selectText(view, QStringLiteral("Jones K"));
    Posted posted({notification::search()});
    std::unique_ptr<QMenu> menu(view.makeContextMenu({}));
    menu->actions().first()->trigger();
    ASSERT_EQ(posted.posts.size(), 1);
    // Comparing the whole map also shows that nothing but the author is sent along.
    EXPECT_EQ(posted.posts.first().userInfo, QVariantMap({{"Author", QStringLiteral("Jones K")}}));
}

TEST_F(TextViews, LeavingTheViewDropsTheSelectionButAMenuDoesNot) {
    hostkit::AuthorsTextView view;
    view.setPlainText(QStringLiteral("Smith J; Jones K"));
    selectText(view, QStringLiteral("Jones"));
    // Opening a context menu takes the focus with this reason. Dropping the selection then would
    // leave the menu's items nothing to act on.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&view, &popup);
    EXPECT_TRUE(view.textCursor().hasSelection());
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the view need not be shown.
    QApplication::sendEvent(&view, &away);
    EXPECT_FALSE(view.textCursor().hasSelection());
    // Merely clearing the selection would leave the position at 14, the end of "Jones"; 0 shows
    // that the cursor went back to the start.
    EXPECT_EQ(view.textCursor().position(), 0);
}

} // namespace
