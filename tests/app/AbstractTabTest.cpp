#include "DetailFixture.h"

#include "app/detail/AbstractViewController.h"

#include <QTextEdit>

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

} // namespace
