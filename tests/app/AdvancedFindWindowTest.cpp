/*
 * Checks Advanced Find from a single rule row up to the saved window frame. The row tests work one
 * row's pop-ups and value control, then read the outcome through rule(), which takes up a
 * control's content when commitValue() runs. The window tests share a fixture that hands the view
 * controller its fetch, defaults, label prompt, PDF opener and clock as closures over fixture
 * members, so a test can count fetches, make them fail or pick the answer to a prompt. A search
 * commits the rows, sends a fetch request and fills the results model and the count label. Tests
 * that depend on date text swap the process-wide default locale and put it back at the end.
 */
#include "AdvancedFindLibrary.h"

#include "app/find/AdvancedFindFavoritesStore.h"
#include "app/find/AdvancedFindResultsModel.h"
#include "app/find/AdvancedFindRuleRowView.h"
#include "app/find/AdvancedFindViewController.h"
#include "app/find/AdvancedFindWindowController.h"

#include "common/NotificationNames.h"
#include "deskkit/Colors.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/StoreError.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using advancedfind::Operator;
using app::AdvancedFindField;
using app::AdvancedFindResultsModel;
using app::AdvancedFindRuleRowView;
using app::AdvancedFindViewController;

// The user's picks in a pop-up: the item with the data, then the signal a click sends.
void choose(QComboBox* box, int data) {
    // findData() gives -1 for data that is not in the list, and the assertion then leaves this
    // helper only, not the calling test. The signal is emitted by hand because QComboBox sends
    // activated() for a user's pick but not for setCurrentIndex().
    const int at = box->findData(data);
    ASSERT_GE(at, 0) << data;
    box->setCurrentIndex(at);
    emit box->activated(at);
}

// A null control or one of another kind gives the marker text, so a wrong control shows up as a
// readable mismatch instead of a null dereference.
QString lineText(QWidget* control) {
    auto* edit = qobject_cast<QLineEdit*>(control);
    return edit ? edit->text() : QStringLiteral("<not a text field>");
}

// Walks one row through three kinds of change: between fields of the same type, to a field of
// another type, and to an operator that takes no value. The steps build on each other, so their
// order matters.
TEST(AdvancedFindRuleRow, FieldAndOperatorChangesKeepOrResetTheValue) {
    AdvancedFindRuleRowView row;
    EXPECT_EQ(row.fieldPopUp()->currentText(), QStringLiteral("Title"));
    EXPECT_EQ(row.operatorPopUp()->currentText(), QStringLiteral("contains"));
    auto* value = qobject_cast<QLineEdit*>(row.valueControl());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->placeholderText(), QStringLiteral("Value"));
    EXPECT_EQ(row.removeButton()->accessibleName(), QStringLiteral("Remove rule"));
    EXPECT_EQ(row.addButton()->accessibleName(), QStringLiteral("Add rule"));
    // Separators between the type runs: 20 fields and 5 separators.
    EXPECT_EQ(row.fieldPopUp()->count(), 25);

    // Same type: operator and committed text stay.
    choose(row.operatorPopUp(), int(Operator::BeginsWith));
    // The control is asked for again after each change, because a new field or operator may
    // replace or remove it. A pointer kept from before, such as value above, may no longer be the
    // current control.
    qobject_cast<QLineEdit*>(row.valueControl())->setText(QStringLiteral("Fatigue"));
    row.commitValue();
    choose(row.fieldPopUp(), int(AdvancedFindField::authors));
    EXPECT_EQ(row.operatorPopUp()->currentText(), QStringLiteral("begins with"));
    EXPECT_EQ(lineText(row.valueControl()), QStringLiteral("Fatigue"));

    // Another type: its first operator, no value, the rating pop-up at "0".
    choose(row.fieldPopUp(), int(AdvancedFindField::rating));
    EXPECT_EQ(row.operatorPopUp()->currentText(), QStringLiteral("is at least"));
    // The pop-up already shows "0", but the rule holds no value until a commit, so what is shown
    // and what is stored differ here.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row.rule()->value));
    auto* rating = qobject_cast<QComboBox*>(row.valueControl());
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->currentText(), QStringLiteral("0"));
    // The rating list starts at 0, so index 3 is the rating 3. The comparison below also fixes the
    // stored type: a RuleValue holding qint64(3) would not equal one holding qint16(3).
    rating->setCurrentIndex(3);
    row.commitValue();
    EXPECT_EQ(row.rule()->value, advancedfind::RuleValue(qint16(3)));

    // Text: an operator without a value removes the control; back, an empty field.
    row.setField(AdvancedFindField::title);
    // This "x" is not committed before the operator changes, and it must not come back when a text
    // operator is chosen again below.
    qobject_cast<QLineEdit*>(row.valueControl())->setText(QStringLiteral("x"));
    choose(row.operatorPopUp(), int(Operator::IsEmpty));
    EXPECT_EQ(row.valueControl(), nullptr);
    // Committing with no control present has to work and leave the rule without a value.
    row.commitValue();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row.rule()->value));
    choose(row.operatorPopUp(), int(Operator::Contains));
    EXPECT_EQ(lineText(row.valueControl()), QString());
    // The user's pick puts the insertion point in the new field.
    EXPECT_EQ(row.focusWidget(), row.valueControl());
}

// Follows the date controls through operator changes: two day operators share one picker, while
// "in the last N days" swaps it for a number field and back.
TEST(AdvancedFindRuleRow, DateControlsShowTheDayKeepTheTimeAndDaysCommitsZeroWhenEmpty) {
    AdvancedFindRuleRowView row;
    row.setField(AdvancedFindField::publicationDate);
    auto* picker = qobject_cast<QDateTimeEdit*>(row.valueControl());
    ASSERT_TRUE(picker);
    picker->setDate(QDate(2026, 3, 1));
    row.commitValue();
    const QDateTime committed = std::get<QDateTime>(row.rule()->value);
    EXPECT_EQ(committed.date(), QDate(2026, 3, 1));

    // "is before" to "is on": same picker, same date and time.
    choose(row.operatorPopUp(), int(Operator::IsOn));
    // Pointer equality shows that the picker was kept, not rebuilt with an equal date. A rebuilt
    // one could lose the time of day that the committed value carries.
    EXPECT_EQ(row.valueControl(), picker);
    row.commitValue();
    EXPECT_EQ(std::get<QDateTime>(row.rule()->value), committed);

    // A stored date keeps its time of day through the day-only picker.
    app::AdvancedFindRuleSnapshot dated;
    // The picker shows only the day, so 15:30 is invisible to the user. Applying and committing
    // without an edit must still give 4 May 2025, 15:30, or opening a stored rule would alter it.
    dated.fieldID = QStringLiteral("dateAdded");
    dated.operatorRawValue = int(Operator::IsAfter);
    dated.dateValue = QDateTime(QDate(2025, 5, 4), QTime(15, 30));
    row.apply(dated);
    row.commitValue();
    EXPECT_EQ(std::get<QDateTime>(row.rule()->value), *dated.dateValue);

    choose(row.operatorPopUp(), int(Operator::IsInTheLastNDays));
    auto* days = qobject_cast<QLineEdit*>(row.valueControl());
    ASSERT_TRUE(days);
    EXPECT_EQ(days->placeholderText(), QStringLiteral("Days"));
    // An empty days field commits the number 0, unlike the untouched rating above, which leaves
    // the rule without a value until its commit. The stored type is qint64, where a rating is
    // qint16.
    row.commitValue();
    EXPECT_EQ(row.rule()->value, advancedfind::RuleValue(qint64(0)));
    days->setText(QStringLiteral("30"));
    row.commitValue();
    EXPECT_EQ(row.rule()->value, advancedfind::RuleValue(qint64(30)));
    choose(row.operatorPopUp(), int(Operator::IsBefore));
    EXPECT_TRUE(qobject_cast<QDateTimeEdit*>(row.valueControl()));
}

// Feeds a fresh row one stored rule per case and checks the field and operator it settles on, both
// in the rule and in the pop-ups.
TEST(AdvancedFindRuleRow, SnapshotsResolveFieldByIDThenIndexThenTitle) {
    struct Case {
        std::optional<QString> fieldID;
        std::optional<qint64> fieldIndex;
        qint64 op;
        AdvancedFindField field;
        Operator expectedOp;
    };
    // "abstract" wins over index 0. The unknown ID "nothing" falls back to index 15, the rating.
    // With neither an ID nor an index the field is the title, and so it is for index 20, since the
    // 20 fields end at index 19. Operators that do not fit fall back too: 12 on the title gives
    // Contains, and 99 on the tag gives ContainsTag.
    const Case cases[] = {
        {QStringLiteral("abstract"), 0, 0, AdvancedFindField::abstract, Operator::Contains},
        {QStringLiteral("nothing"), 15, 13, AdvancedFindField::rating, Operator::LessThanOrEqual},
        {{}, {}, 2, AdvancedFindField::title, Operator::Equals},
        {{}, 20, 2, AdvancedFindField::title, Operator::Equals},
        {QStringLiteral("title"), {}, 12, AdvancedFindField::title, Operator::Contains},
        {QStringLiteral("tag"), {}, 99, AdvancedFindField::tag, Operator::ContainsTag},
    };
    for (const Case& c : cases) {
        AdvancedFindRuleRowView row;
        app::AdvancedFindRuleSnapshot snapshot;
        snapshot.fieldID = c.fieldID;
        snapshot.fieldIndex = c.fieldIndex;
        snapshot.operatorRawValue = c.op;
        snapshot.stringValue = QStringLiteral("kept");
        row.apply(snapshot);
        EXPECT_EQ(row.field(), c.field) << c.fieldID.value_or("-").toStdString();
        EXPECT_EQ(row.rule()->ruleOperator, c.expectedOp);
        // The pop-ups are checked apart from the rule, because a row could resolve its rule
        // correctly and still show the user another field or operator.
        EXPECT_EQ(row.fieldPopUp()->currentData().toInt(), int(c.field));
        EXPECT_EQ(row.operatorPopUp()->currentData().toInt(), int(c.expectedOp));
    }
}

// Tests the matching on its own first, then the same matching while keys are typed into the tag
// box.
TEST(AdvancedFindRuleRow, TagCompletionFoldsCaseAndAccents) {
    const QStringList labels = {QStringLiteral("COVID"), QStringLiteral("Cover"),
                                QStringLiteral("Éclair")};
    // Both "COVID" and "Cover" start with "cov" once case is ignored, and the earlier label in the
    // list is taken. One more letter, "cove", leaves only "Cover".
    EXPECT_EQ(AdvancedFindRuleRowView::completion(labels, QStringLiteral("cov")),
              QStringLiteral("COVID"));
    EXPECT_EQ(AdvancedFindRuleRowView::completion(labels, QStringLiteral("cove")),
              QStringLiteral("Cover"));
    EXPECT_EQ(AdvancedFindRuleRowView::completion(labels, QStringLiteral("ecl")),
              QStringLiteral("Éclair"));
    // An empty prefix would match every label, so it has to give no completion, just as a prefix
    // without a match does.
    EXPECT_FALSE(AdvancedFindRuleRowView::completion(labels, QString()));
    EXPECT_FALSE(AdvancedFindRuleRowView::completion(labels, QStringLiteral("x")));

    // Typing in the box completes inline, the rest selected.
    AdvancedFindRuleRowView row;
    row.setAvailableTagLabels(labels);
    row.setField(AdvancedFindField::tag);
    auto* box = qobject_cast<QComboBox*>(row.valueControl());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->lineEdit()->placeholderText(), QStringLiteral("Tag"));
    // Real key events are needed: QLineEdit sends textEdited() for typing but not for setText().
    // The typed "cov" takes on the label's spelling, and the added "ID" is selected so that the
    // next key replaces it.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("cov"));
    EXPECT_EQ(box->currentText(), QStringLiteral("COVID"));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("ID"));
    // Backspace takes the completed rest away and leaves it away; typing on completes again.
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), QStringLiteral("COV"));
    // The first Backspace removed only the selected "ID". With nothing selected now, this one
    // removes the "V". Completing again after a deletion would make the text impossible to
    // shorten.
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), QStringLiteral("CO"));
    // After "CO", the "v" completes to "COVID" with "ID" selected. The "e" then replaces that
    // selection, and the new prefix matches only "Cover", leaving "r" selected.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("ve"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Cover"));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("r"));
    // Delete removes the selected "r" and, like Backspace, must not bring the completion back.
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(box->currentText(), QStringLiteral("Cove"));
}

// The date field shows a date as the rest of the program does, the year in full, and takes a
// year typed into its year element.
TEST(AdvancedFindRuleRow, DatesShowAndTakeFourDigitYears) {
    // A default-constructed QLocale copies the current default, which is put back at the end
    // because later tests in the same process share it. The inner block destroys the row before
    // that happens.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        AdvancedFindRuleRowView row;
        row.setField(AdvancedFindField::publicationDate);
        auto* picker = qobject_cast<QDateTimeEdit*>(row.valueControl());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->displayFormat(), QStringLiteral("MMM d, yyyy"));
        picker->setDate(QDate(2026, 3, 1));
        picker->setFocus();
        // Selecting the year section sends the four digits there, so 1 March stays and only the
        // year goes from 2026 to 1985. A two-digit year element could not take "1985" as typed.
        picker->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(picker, QStringLiteral("1985"));
        row.commitValue();
        EXPECT_EQ(std::get<QDateTime>(row.rule()->value).date(), QDate(1985, 3, 1));
        EXPECT_EQ(picker->text(), QStringLiteral("Mar 1, 1985"));
    }
    QLocale::setDefault(saved);
}

// Adds a view controller environment to the library fixture, along with the knobs and records that
// the closures read and write. The closures hold this, so a window must not outlive the fixture;
// the tests keep their windows as locals.
class AdvancedFindWindowTest : public AdvancedFindLibrary {
protected:
    // Keeps the settings in a temporary folder, so each test starts without stored favourites,
    // frame or columns and leaves the user's own settings alone.
    AdvancedFindWindowTest()
        : defaults(folder.filePath(QStringLiteral("Lumetra.conf"))) {}

    std::unique_ptr<AdvancedFindViewController> makeWindow() {
        return std::make_unique<AdvancedFindViewController>(makeEnvironment());
    }

    // Each call builds a new environment over the same fixture members. Two windows made one after
    // the other therefore share one defaults store, which the saved-frame test relies on.
    app::AdvancedFindEnvironment makeEnvironment() {
        app::AdvancedFindEnvironment environment;
        environment.viewContext = [this]() -> platform::ManagedObjectContext& { return *context; };
        // The count and the request are recorded before the failure is thrown, so a failed fetch
        // is counted as well. Successful ones run against the real context.
        environment.fetch = [this](const platform::FetchRequest& request) {
            ++fetches;
            lastRequest = request;
            if (failFetch)
                throw platform::StoreError(platform::StoreError::Code::FetchFailed,
                                           QStringLiteral("disk gone"));
            return context->fetch(request);
        };
        environment.defaults = [this]() -> platform::UserDefaults& { return defaults; };
        // The answer is read when the prompt is asked, not when the environment is made, so a test
        // can change it between two saves.
        environment.askLabel = [this](QWidget*) { return answer; };
        environment.openPDF = [this](app::Paper& paper) { opened << &paper; };
        environment.now = [] { return now(); };
        return environment;
    }

    // Only fills the text field and commits nothing; the search or the save that follows has to
    // pick the text up. The row must be showing a plain text field, or the cast gives null.
    static void type(AdvancedFindRuleRowView* row, const QString& text) {
        qobject_cast<QLineEdit*>(row->valueControl())->setText(text);
    }

    // Lists the titles in the model's current order, so one comparison checks both the matches and
    // the sorting. A paper without a title appears as "-".
    QStringList titles(const AdvancedFindViewController& window) const {
        QStringList found;
        for (const app::Paper* paper : window.resultsModel()->results())
            found << paper->title().value_or(QStringLiteral("-"));
        return found;
    }

    // Must stay declared before defaults: members are built in declaration order, and defaults
    // takes its path from this folder. Destruction runs in reverse, so the folder is deleted after
    // defaults is gone.
    QTemporaryDir folder;
    platform::UserDefaults defaults;
    int fetches = 0;
    platform::FetchRequest lastRequest;
    bool failFetch = false;
    std::optional<QString> answer;
    QList<app::Paper*> opened;
};

// Checks where new rows go, and that the window keeps at least one row whichever way a removal is
// requested.
TEST_F(AdvancedFindWindowTest, RowsAddAfterAndTheLastRowCannotGo) {
    auto window = makeWindow();
    ASSERT_EQ(window->ruleRowViews().size(), 1);
    AdvancedFindRuleRowView* first = window->ruleRowViews().first();
    EXPECT_FALSE(first->removeButton()->isEnabled());
    // Emitting the signal directly gets past the disabled button, so this tests that the
    // controller itself refuses to drop its only row.
    emit first->removeRequested(first);
    EXPECT_EQ(window->ruleRowViews().size(), 1);

    first->addButton()->click();
    ASSERT_EQ(window->ruleRowViews().size(), 2);
    AdvancedFindRuleRowView* added = window->ruleRowViews()[1];
    EXPECT_EQ(added->fieldPopUp()->currentText(), QStringLiteral("Tag"));
    EXPECT_EQ(added->operatorPopUp()->currentText(), QStringLiteral("contains tag"));
    // Sorted ignoring case.
    EXPECT_EQ(added->availableTagLabels(), (QStringList{"Cover", "COVID"}));
    // Added directly after the row that asked.
    first->addButton()->click();
    // The second new row goes between first and added, which moves added from index 1 to index 2.
    // Appending at the end would have left it at 1.
    EXPECT_EQ(window->ruleRowViews()[2], added);
    for (AdvancedFindRuleRowView* row : window->ruleRowViews())
        EXPECT_TRUE(row->removeButton()->isEnabled());
    added->removeButton()->click();
    // With added gone, the row from the second click is at index 1. The list is read again because
    // removals shift the positions.
    window->ruleRowViews()[1]->removeButton()->click();
    EXPECT_EQ(window->ruleRowViews(), QList<AdvancedFindRuleRowView*>{first});
    EXPECT_FALSE(first->removeButton()->isEnabled());
}

// Follows one window from a search without valid rules, through header sorting, to a reset. The
// fetch counter tells apart what goes to the store and what only rearranges loaded rows.
TEST_F(AdvancedFindWindowTest, SearchCountsAndSortsWithoutRefetching) {
    auto window = makeWindow();
    AdvancedFindRuleRowView* row = window->ruleRowViews().first();
    // An empty text value makes the title rule invalid. The search must stop before the store,
    // since a request without any rule has nothing to narrow it.
    window->performSearch();
    EXPECT_EQ(window->resultCountLabel()->text(), QStringLiteral("No valid rules"));
    EXPECT_EQ(fetches, 0);

    type(row, QStringLiteral("fatigue"));
    window->performSearch();
    EXPECT_EQ(window->resultCountLabel()->text(), QStringLiteral("1 paper found"));
    type(row, QStringLiteral("nowhere"));
    window->performSearch();
    EXPECT_EQ(window->resultCountLabel()->text(), QStringLiteral("0 papers found"));

    // Newest added first until a header is clicked.
    choose(row->operatorPopUp(), int(Operator::DoesNotContain));
    // No title contains "zzz", so all three papers match, including the one without a title, which
    // shows that a missing title counts as not containing the text.
    type(row, QStringLiteral("zzz"));
    window->performSearch();
    EXPECT_EQ(titles(*window), (QStringList{"Müller and fatigue", "MULLER review", "-"}));
    EXPECT_EQ(lastRequest.sortDescriptors.first().keyPath(), QStringLiteral("dateAdded"));
    EXPECT_FALSE(lastRequest.sortDescriptors.first().ascending());
    EXPECT_EQ(window->resultCountLabel()->text(), QStringLiteral("3 papers found"));

    // "Published" sorts the rows in hand, newest first, and the next search asks for that.
    const int before = fetches;
    QHeaderView* header = window->resultsTableView()->horizontalHeader();
    // The first click on this column sorts descending and the next one ascending. The paper shown
    // as "-" moves from last to first with the flip, so its place depends on the direction.
    emit header->sectionClicked(AdvancedFindResultsModel::DateColumn);
    EXPECT_EQ(fetches, before);
    EXPECT_EQ(titles(*window), (QStringList{"MULLER review", "Müller and fatigue", "-"}));
    emit header->sectionClicked(AdvancedFindResultsModel::DateColumn);
    EXPECT_EQ(titles(*window), (QStringList{"-", "Müller and fatigue", "MULLER review"}));
    // The third click returns to newest first. The search after it must carry that order in its
    // own request, so that fresh results arrive in the order the user last chose.
    emit header->sectionClicked(AdvancedFindResultsModel::DateColumn);
    window->performSearch();
    EXPECT_EQ(fetches, before + 1);
    EXPECT_EQ(lastRequest.sortDescriptors.first().keyPath(), QStringLiteral("publicationDate"));
    EXPECT_EQ(titles(*window), (QStringList{"MULLER review", "Müller and fatigue", "-"}));

    // Reset: one fresh row, no results, Any stays.
    window->compoundTypePopUp()->setCurrentIndex(1);
    // The reset clears rules and results but leaves the compound type as it was set just before,
    // with index 1 being "Any".
    window->resetRules();
    EXPECT_EQ(window->ruleRowViews().size(), 1);
    EXPECT_EQ(window->resultsModel()->rowCount(), 0);
    EXPECT_EQ(window->resultCountLabel()->text(), QString());
    EXPECT_EQ(window->compoundTypePopUp()->currentText(), QStringLiteral("Any"));
}

// Typing 1985 into the year element must mean 1985 and not 2085: a cutoff in 2085 would also let
// in papers published in this century.
TEST_F(AdvancedFindWindowTest, BeforeATypedYearFindsThatCenturyAndShowsAbbreviatedDates) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Noon is far from midnight, so a small time zone offset does not change the day shown in the
    // results.
    paper(QStringLiteral("Old"))->setPublicationDate(london(1984, 6, 15, 12, 0));
    context->save();
    {
        auto window = makeWindow();
        AdvancedFindRuleRowView* row = window->ruleRowViews().first();
        row->setField(AdvancedFindField::publicationDate);
        ASSERT_EQ(row->rule()->ruleOperator, Operator::IsBefore);
        auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
        ASSERT_TRUE(picker);
        picker->setDate(QDate(2026, 1, 1));
        picker->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(picker, QStringLiteral("1985"));
        // No commitValue() call comes first: the search itself has to take the typed year. The
        // cutoff is then 1 January 1985, which 15 June 1984 precedes.
        window->performSearch();
        EXPECT_EQ(titles(*window), QStringList{"Old"});
        EXPECT_EQ(window->resultsModel()
                      ->index(0, AdvancedFindResultsModel::DateColumn)
                      .data()
                      .toString(),
                  QStringLiteral("Jun 15, 1984"));
    }
    QLocale::setDefault(saved);
}

// Typed over the date field's whole text, a year or a whole date is taken when the typing ends:
// Return (the window's search), leaving the field, or the search's commit. Anything else is
// refused: the date stays, and the text stays shown for mending until the field is left.
TEST_F(AdvancedFindWindowTest, AYearOrAWholeDateTypedOverTheSelectedDateIsTaken) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        auto window = makeWindow();
        window->show();
        window->activateWindow();
        // Keyboard focus works only in an active window, and the cases below depend on focus
        // arriving and leaving.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        AdvancedFindRuleRowView* row = window->ruleRowViews().first();
        row->setField(AdvancedFindField::publicationDate);
        auto* picker = qobject_cast<QDateTimeEdit*>(row->valueControl());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }, 5000));
        enum class End { returnKey, focusLeaves, commit };
        // taken is the date expected after the typing ends. For refused cases it repeats the
        // starting date, 29 February 2024, because the old date has to survive.
        const struct {
            QString typed;
            End end;
            QDate taken;
            bool refused = false;
        } cases[] = {
            {"1985", End::returnKey, QDate(1985, 2, 28)}, // no 29 February in 1985
            {"1985", End::focusLeaves, QDate(1985, 2, 28)},
            {"May 6, 1985", End::focusLeaves, QDate(1985, 5, 6)},
            {"Dec 25, 1999", End::commit, QDate(1999, 12, 25)},
            {"12/31/85", End::commit, QDate(1985, 12, 31)},
            {"198", End::focusLeaves, QDate(2024, 2, 29), true},
            {"13/45/1985", End::returnKey, QDate(2024, 2, 29), true},
            {"March", End::commit, QDate(2024, 2, 29), true},
        };
        for (const auto& [typed, end, taken, refused] : cases) {
            // Every case starts from the same leap day. It makes a bare "1985" fall on a day that
            // does not exist, so the day must drop to the 28th, and it cannot be mistaken for any
            // accepted result.
            picker->setDate(QDate(2024, 2, 29));
            picker->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, 5000));
            // Selecting everything makes the first typed key replace the whole date instead of one
            // section. The check after the typing shows that half-finished text is not rewritten
            // on the way.
            QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(picker, typed);
            EXPECT_EQ(picker->text(), typed);
            if (end == End::returnKey) {
                // Return alone has to be enough: it starts the window's search, and that commits
                // the row, so this branch does not call commitValue().
                QTest::keyClick(picker, Qt::Key_Return);
            } else if (end == End::focusLeaves) {
                // Moving the focus must settle the date by itself, so the picker is checked before
                // commitValue() gets a chance to do the work.
                row->fieldPopUp()->setFocus();
                EXPECT_EQ(picker->date(), taken) << typed.toStdString();
                row->commitValue();
            } else {
                row->commitValue();
            }
            EXPECT_EQ(std::get<QDateTime>(row->rule()->value).date(), taken) << typed.toStdString();
            // Refused text stays only while the field keeps the focus: "13/45/1985" is still shown
            // after Return, while "198" gives way to "Feb 29, 2024" once the focus leaves.
            // Accepted text is rewritten in the display format, so "12/31/85" reads "Dec 31,
            // 1985".
            EXPECT_EQ(picker->text(), refused && end != End::focusLeaves
                                          ? typed
                                          : taken.toString(picker->displayFormat()));
        }
    }
    QLocale::setDefault(saved);
}

// A successful search comes first so that there is a row to lose: after the failure, old results
// must not stay beside the "Search failed" message.
TEST_F(AdvancedFindWindowTest, FailedFetchSaysSoAndLogs) {
    auto window = makeWindow();
    type(window->ruleRowViews().first(), QStringLiteral("fatigue"));
    window->performSearch();
    ASSERT_EQ(window->resultsModel()->rowCount(), 1);
    failFetch = true;
    // The capture has to exist before the search that fails, as it is there to collect what that
    // search logs.
    platform::LogCapture log;
    window->performSearch();
    EXPECT_EQ(window->resultCountLabel()->text(), QStringLiteral("Search failed"));
    EXPECT_EQ(window->resultsModel()->rowCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Advanced find fetch failed: \"disk gone\"")));
}

// Uses two papers with opposite marks, so each decoration is checked both present and absent, then
// sends the table's click signals by hand.
TEST_F(AdvancedFindWindowTest, RowsShowMarksTintAndPDFAndAnswerClicks) {
    auto window = makeWindow();
    AdvancedFindRuleRowView* row = window->ruleRowViews().first();
    choose(row->operatorPopUp(), int(Operator::Contains));
    // The plain "muller" finds both "Müller" and "MULLER", so title matching ignores accents as
    // well as case.
    type(row, QStringLiteral("muller"));
    window->performSearch();
    const AdvancedFindResultsModel& model = *window->resultsModel();
    ASSERT_EQ(titles(*window), (QStringList{"Müller and fatigue", "MULLER review"}));
    using M = AdvancedFindResultsModel;
    // Rated 4, read and priority: tinted, the priority flag wins, a PDF to open.
    EXPECT_TRUE(model.index(0, M::TitleColumn).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.index(0, M::ReadColumn).data(Qt::ToolTipRole),
              QStringLiteral("Priority to read"));
    EXPECT_TRUE(model.index(0, M::OpenColumn).data(Qt::DecorationRole).isValid());
    // Rated 3, unread, no PDF: nothing of those.
    EXPECT_FALSE(model.index(1, M::TitleColumn).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.index(1, M::ReadColumn).data(Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.index(1, M::OpenColumn).data(Qt::DecorationRole).isValid());

    QList<platform::Notification> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    QObject observer;
    center.addObserver(&observer, common::notification::selectPaper(),
                       [&posted](const platform::Notification& n) { posted << n; });
    emit window->resultsTableView()->doubleClicked(model.index(1, M::TitleColumn));
    // The default centre outlives this test, while the callback writes to the local list posted.
    // Removing the observer here keeps later notifications away from it.
    center.removeObserver(&observer);
    ASSERT_EQ(posted.size(), 1);
    // The payload is stored as a ManagedObject pointer, so it has to be read back as that type.
    // Comparing pointers shows that the very object in the clicked row was sent.
    EXPECT_EQ(posted[0].userInfo.value(QStringLiteral("Paper")).value<platform::ManagedObject*>(),
              model.results()[1]);
    emit window->resultsTableView()->clicked(model.index(0, M::OpenColumn));
    EXPECT_EQ(opened, QList<app::Paper*>{model.results()[0]});
}

// Takes favourites through their whole life: refused labels, saving, replacing, applying and
// removing, with the menu and the stored data checked along the way.
TEST_F(AdvancedFindWindowTest, FavouritesSaveApplyAndRemove) {
    auto window = makeWindow();
    AdvancedFindRuleRowView* row = window->ruleRowViews().first();
    type(row, QStringLiteral("muller"));
    // A label of nothing but white space counts as no label, and so does a prompt that returns no
    // answer. Neither may write to the defaults, not even an empty list.
    answer = QStringLiteral("  \n ");
    window->saveCurrentRulesAsFavorite();
    EXPECT_TRUE(window->favorites().isEmpty());
    EXPECT_FALSE(defaults.data(QStringLiteral("AdvancedFindFavorites")));
    answer = std::nullopt;
    window->saveCurrentRulesAsFavorite();
    EXPECT_TRUE(window->favorites().isEmpty());

    // Three rules under Any, saved twice under labels that differ in case: one favourite.
    row->addButton()->click();
    row->addButton()->click();
    // Rows two and three get fields of other types, so applying the favourite later has to restore
    // more than text rules.
    window->ruleRowViews()[1]->setField(AdvancedFindField::hasNotes);
    window->ruleRowViews()[2]->setField(AdvancedFindField::rating);
    window->compoundTypePopUp()->setCurrentIndex(1);
    answer = QStringLiteral(" Reading list ");
    window->saveCurrentRulesAsFavorite();
    answer = QStringLiteral("reading LIST");
    window->saveCurrentRulesAsFavorite();
    // " Reading list " loses its outer spaces and then equals "reading LIST" when case is ignored.
    // The second save replaces the first, and the newest spelling is kept.
    ASSERT_EQ(window->favorites().size(), 1);
    EXPECT_EQ(window->favorites()[0].label, QStringLiteral("reading LIST"));
    EXPECT_EQ(app::AdvancedFindFavoritesStore::load(defaults), window->favorites());
    const QList<QAction*> items = window->favoritesMenu()->actions();
    ASSERT_EQ(items.size(), 5); // favourite, separator, save, separator, remove submenu
    EXPECT_EQ(items[0]->text(), QStringLiteral("reading LIST"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Save Current Rule Set…"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("Remove Favourite"));

    // Applying rebuilds the rows and searches at once.
    window->resetRules();
    // Moved off "Any" on purpose, since a reset leaves the compound type alone. Without this, the
    // later check for "Any" would pass even if the favourite did not restore it.
    window->compoundTypePopUp()->setCurrentIndex(0);
    const int before = fetches;
    items[0]->trigger();
    EXPECT_EQ(fetches, before + 1);
    ASSERT_EQ(window->ruleRowViews().size(), 3);
    EXPECT_EQ(window->compoundTypePopUp()->currentText(), QStringLiteral("Any"));
    EXPECT_EQ(lineText(window->ruleRowViews()[0]->valueControl()), QStringLiteral("muller"));
    EXPECT_EQ(window->ruleRowViews()[1]->field(), AdvancedFindField::hasNotes);
    EXPECT_EQ(window->ruleRowViews()[2]->field(), AdvancedFindField::rating);
    // Any of: title contains muller, has notes, rating at least 0.
    EXPECT_EQ(window->resultCountLabel()->text(), QStringLiteral("3 papers found"));

    // A malformed ID and a well-formed one that belongs to no favourite are both ignored, and the
    // saved favourite stays.
    window->applyFavorite(QStringLiteral("not a uuid"));
    window->removeFavorite(QUuid::createUuid().toString());
    EXPECT_EQ(window->favorites().size(), 1);
    window->favoritesMenu()->actions()[4]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(window->favorites().isEmpty());
    // Removing the last favourite stores an empty JSON list, unlike the state before the first
    // save, when the key did not exist. The menu shrinks to a single action.
    EXPECT_EQ(defaults.data(QStringLiteral("AdvancedFindFavorites")), QByteArray("[]"));
    EXPECT_EQ(window->favoritesMenu()->actions().size(), 1);

    // A label holding "&" shows it, instead of marking the next letter as a shortcut.
    answer = QStringLiteral("R&D");
    window->saveCurrentRulesAsFavorite();
    const QList<QAction*> labelled = window->favoritesMenu()->actions();
    ASSERT_EQ(labelled.size(), 5);
    // iconText() falls back to the action's text with shortcut marks stripped. Text set as "R&D"
    // would come back as "RD", so getting "R&D" shows that the ampersand was escaped.
    EXPECT_EQ(labelled[0]->iconText(), QStringLiteral("R&D"));
    EXPECT_EQ(labelled[4]->menu()->actions()[0]->iconText(), QStringLiteral("R&D"));
}

} // namespace

namespace {

// Drags the right edge of the header's section by dx, as a user's pointer would.
void dragSectionEdge(QHeaderView* header, int column, int dx) {
    // Aims at the last pixel inside the section, where a header starts a resize: a section at 0
    // that is 280 wide is gripped at 279. The edge must lie within the viewport for the mouse
    // events to reach it.
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    QTest::mouseMove(header->viewport(), QPoint(edge, y));
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + dx, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + dx, y));
}

// Uses the full window controller and real pointer drags, because the minimum widths and the
// stretching title both concern what a user can do by hand.
TEST_F(AdvancedFindWindowTest, ColumnsKeepTheirMinimumsAndOnlyTheTitleTakesUpTheWidth) {
    app::AdvancedFindWindowController window(makeEnvironment());
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QHeaderView* header = window.viewController()->resultsTableView()->horizontalHeader();
    using M = AdvancedFindResultsModel;
    // Reads the widths by logical column, so the list keeps its order even if the columns are
    // moved on screen.
    const auto widths = [header] {
        QList<int> found;
        for (int column = 0; column < M::ColumnCount; ++column)
            found << header->sectionSize(column);
        return found;
    };

    // The user narrows the title and then every column as far as it goes.
    const int title = header->sectionSize(M::TitleColumn);
    dragSectionEdge(header, M::TitleColumn, -60);
    // The title is still above its minimum here, so the drag has to count pixel for pixel. The
    // loop below then aims each column at a width of 10, and the minimum has to stop it.
    EXPECT_EQ(header->sectionSize(M::TitleColumn), title - 60);
    for (int column : {M::TitleColumn, M::DateColumn, M::JournalColumn, M::ReadColumn})
        dragSectionEdge(header, column, 10 - header->sectionSize(column)); // within the view
    EXPECT_EQ(widths(), (QList<int>{120, 70, 60, 44, 40}));

    // A wider window widens the title column alone.
    header->resizeSection(M::TitleColumn, 280);
    const QList<int> before = widths();
    window.resize(window.width() + 100, window.height());
    // The new width reaches the header through the event loop, so the test waits for a change. The
    // title takes all 100 extra pixels, 280 to 380, and the other four stay put.
    ASSERT_TRUE(QTest::qWaitFor([&] { return widths() != before; }, 5'000));
    EXPECT_EQ(widths(), (QList<int>{380, 70, 60, 44, 40}));

    EXPECT_EQ(window.viewController()->searchButton()->palette().color(QPalette::ButtonText),
              deskkit::systemOrange());
}

// The first window lives in an inner block, so it is gone before the second is built. The two
// share only the fixture, and the defaults carry the layout across.
TEST_F(AdvancedFindWindowTest, TheNextWindowOpensWithTheSavedFrameAndColumns) {
    using M = AdvancedFindResultsModel;
    {
        app::AdvancedFindWindowController window(makeEnvironment());
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.resize(900, 640);
        QHeaderView* header = window.viewController()->resultsTableView()->horizontalHeader();
        dragSectionEdge(header, M::DateColumn, 50);
        // moveSection() takes visual positions, while the enum names logical columns, so the
        // column's present position is looked up first.
        header->moveSection(header->visualIndex(M::JournalColumn), 0);
        QCoreApplication::processEvents();
    }
    app::AdvancedFindWindowController again(makeEnvironment());
    // Checked without showing the window, so the frame and the columns must already be restored
    // when the constructor returns.
    EXPECT_EQ(again.size(), QSize(900, 640));
    QHeaderView* header = again.viewController()->resultsTableView()->horizontalHeader();
    // The drag added 50, so the column was 100 wide before it. The column order is checked apart
    // from the width, as a header holds the two separately.
    EXPECT_EQ(header->sectionSize(M::DateColumn), 150);
    EXPECT_EQ(header->visualIndex(M::JournalColumn), 0);
}

} // namespace
