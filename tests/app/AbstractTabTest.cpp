#include "DetailFixture.h"
#include "PipeWatch.h"

#include "app/detail/AbstractTextView.h"
#include "app/detail/AbstractViewController.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "deskkit/Colors.h"
#include "hostkit/ValueTransformers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/text/ValueTransformer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <sys/stat.h>

namespace {

class AbstractTabTest : public DetailFixture {
protected:
    app::AbstractViewController& tab() { return *pane->abstractViewController(); }
};

TEST_F(AbstractTabTest, ReformatCleansTheStoredAbstract) {
    app::Paper* shown = paper("Abstracted");
    const QString runIn = "Background: Fatigue is common. Methods: We asked 20 people. "
                          "Results: Most were tired. Conclusions: Rest helps.";
    shown->supplementaryData()->setAbstract(runIn);
    showPaper(shown);
    EXPECT_EQ(tab().abstractTextView()->toPlainText(), runIn);
    tab().reformatAbstract();
    const QString reformatted = shown->supplementaryData()->abstract().value_or(QString());
    // Run-in headings become lines of their own, whatever the paste setting says.
    EXPECT_TRUE(reformatted.contains("BACKGROUND\n")) << reformatted.toStdString();
    EXPECT_TRUE(reformatted.contains("METHODS\n"));
    EXPECT_EQ(tab().abstractTextView()->toPlainText(), reformatted);
    // Written, not saved.
    EXPECT_TRUE(context->hasChanges());
}

TEST_F(AbstractTabTest, EmptyAndAbsentAbstracts) {
    app::Paper* empty = paper("Empty");
    empty->supplementaryData()->setAbstract(QString());
    showPaper(empty);
    tab().reformatAbstract();
    EXPECT_EQ(empty->supplementaryData()->abstract(), QString());

    app::Paper* none = paper("None");
    showPaper(none);
    tab().reformatAbstract();
    EXPECT_EQ(none->supplementaryData()->abstract(), std::nullopt);

    pane->setRepresentedObject(app::NoSelectionView::Status::noSelection);
    tab().reformatAbstract(); // no paper: nothing happens
}

TEST_F(AbstractTabTest, TypedTextIsReformattedToo) {
    showPane();
    app::Paper* shown = paper("Typed");
    shown->supplementaryData()->setAbstract("Old.");
    showPaper(shown);
    pane->tabView()->setCurrentIndex(1);
    focus(tab().abstractTextView());
    tab().abstractTextView()->selectAll();
    QTest::keyClicks(tab().abstractTextView(), "Background: New text. Methods: Typed now.");
    tab().reformatAbstract();
    const QString stored = shown->supplementaryData()->abstract().value_or(QString());
    EXPECT_TRUE(stored.contains("BACKGROUND\n")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("Typed now."));
}

TEST_F(AbstractTabTest, TheAbstractViewMarksTheSearchAndTagsTheShownPaper) {
    // A transformer of this test's own, which knows only the terms posted here.
    platform::ValueTransformer::setValueTransformer(
        std::make_shared<hostkit::AbstractTransformer>(), hostkit::AbstractTransformer::name());
    platform::NotificationCenter::defaultCenter().post(
        common::notification::searchTermUpdated(),
        {{common::notification::key::searchString(), QStringLiteral("fatigue")}});
    showPane();
    pane->tabView()->setCurrentIndex(1);
    app::Paper* shown = paper("Tagged");
    shown->supplementaryData()->setAbstract("Chronic fatigue is common.");
    showPaper(shown);
    app::AbstractTextView& view = *tab().abstractTextView();
    const auto background = [&view](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().background().color();
    };
    EXPECT_EQ(view.toPlainText(), "Chronic fatigue is common.");
    EXPECT_EQ(background(8), deskkit::systemGreen());
    EXPECT_NE(background(0), deskkit::systemGreen());

    // The menu's "Add to Tags" finds the tab's paper.
    QTextCursor selection(view.document());
    selection.setPosition(0);
    selection.setPosition(15, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    view.addToTags();
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{"Chronic Fatigue"});

    // Restyling on the way in and out is not an edit: the view still follows the paper.
    focus(&view);
    EXPECT_NE(background(8), deskkit::systemGreen()) << "no marks while the view has the focus";
    focus(pane->tabView()->tabBar());
    shown->supplementaryData()->setAbstract("Changed fatigue.");
    context->processPendingChanges();
    EXPECT_EQ(view.toPlainText(), "Changed fatigue.");
    EXPECT_EQ(background(8), deskkit::systemGreen());

    platform::ValueTransformer::setValueTransformer(
        std::make_shared<hostkit::AbstractTransformer>(), hostkit::AbstractTransformer::name());
}

TEST_F(AbstractTabTest, AbstractPastedIntoTheEmptyViewIsCleanedAndStored) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(common::settings::automaticallySanitiseAbstract(), false);
    showPane();
    pane->tabView()->setCurrentIndex(1);
    app::Paper* shown = paper("Pasted");
    showPaper(shown);
    focus(tab().abstractTextView());
    QApplication::clipboard()->setText("<p>Abstract: Tea is popular.</p>");
    tab().abstractTextView()->paste();
    focus(pane->tabView()->tabBar());
    EXPECT_EQ(shown->supplementaryData()->abstract(), "Tea is popular.");
}

// What a page's copy holds goes into an abstract as text: an image it names (here a pipe that
// nothing may read, which would hang a reader) is neither read nor laid out. The view does so
// on its own, with Qt's default of taking rich text, and as the abstract tab sets it up.
TEST_F(AbstractTabTest, PastedHTMLOrMarkdownArrivesAsTextAndReadsNoFileItNames) {
    QTemporaryDir folder;
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString pipeURL = QUrl::fromLocalFile(pipe).toString();
    showPane();
    pane->tabView()->setCurrentIndex(1);
    app::Paper* shown = paper("Pasted");
    app::AbstractTextView alone;
    alone.resize(300, 200);
    const struct {
        const char* name;
        const char* format;
        QString copied;
    } cases[] = {
        {"HTML naming a file URL", "text/html",
         "<p>Coffee <b>too</b>.<img src=\"" + pipeURL + "\"></p>"},
        {"HTML naming a path", "text/html", "<p>Coffee <b>too</b>.<img src=\"" + pipe + "\"></p>"},
        {"Markdown", "text/markdown", "Coffee **too**.![](" + pipeURL + ")"},
    };
    for (const auto& c : cases) {
        for (const bool inTab : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inTab ? " in the tab" : " on its own"));
            shown->supplementaryData()->setAbstract("Tea is popular. ");
            showPaper(shown);
            alone.setPlainText("Tea is popular. ");
            app::AbstractTextView& view = inTab ? *tab().abstractTextView() : alone;
            focus(&view);
            view.moveCursor(QTextCursor::End);
            auto* copy = new QMimeData;
            copy->setData(c.format, c.copied.toUtf8()); // first, as a browser offers it
            copy->setText("Coffee too.");
            QApplication::clipboard()->setMimeData(copy);
            bool freed = false;
            {
                testsupport::PipeWatch watch(pipe);
                view.paste();
                view.viewport()->grab();
                freed = watch.freedAReader();
            }
            EXPECT_FALSE(freed);
            EXPECT_EQ(view.toPlainText(), "Tea is popular. Coffee too."); // no image
            EXPECT_FALSE(view.document()->toHtml().contains("<img"));
            if (!inTab) continue;
            focus(pane->tabView()->tabBar());
            EXPECT_EQ(shown->supplementaryData()->abstract(), "Tea is popular. Coffee too.");
        }
    }
}

} // namespace
