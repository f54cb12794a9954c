/*
 * Checks that the three import counters and the view showing them stay in step. The view is built
 * on a model and never told to refresh, so each comparison after a model call also tests the
 * signal path between them. The shown() helper reads text and colour back from the labels, in the
 * order HTML, parsing, PDF.
 */
#include "deskkit/Colors.h"
#include "hostkit/ImportStatusView.h"
#include "hostkit/ImportStatusViewModel.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using hostkit::ImportStatusView;
using hostkit::ImportStatusViewModel;

namespace {

struct Shown {
    QString text;
    QColor color;
    bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print text and colour instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << shown.text.toStdString() << ' ' << shown.color.name().toStdString();
}

QList<Shown> shown(const ImportStatusView& view) {
    QList<Shown> result;
    for (const char* name : {"htmlCount", "parsingCount", "pdfCount"}) {
        const auto* label = view.findChild<QLabel*>(name);
        // WindowText is the palette role a label draws its text with, so this is the colour the
        // user sees.
        result.append({label->text(), label->palette().color(QPalette::WindowText)});
    }
    return result;
}

} // namespace

TEST(ImportStatus, CountsShowGreyAtZeroAndOrangeFromOne) {
    ImportStatusViewModel model;
    ImportStatusView view(model);
    const QColor grey = deskkit::systemGrey();
    const QColor orange = deskkit::systemOrange();
    // Were the two colours equal, the comparisons below could not tell a zero from a count.
    ASSERT_NE(grey, orange);
    EXPECT_EQ(shown(view), QList<Shown>({{"0", grey}, {"0", grey}, {"0", grey}}));

    model.addHTML(3);
    EXPECT_EQ(shown(view), QList<Shown>({{"3", orange}, {"0", grey}, {"0", grey}}));
    model.addPDF();
    EXPECT_EQ(shown(view), QList<Shown>({{"3", orange}, {"0", grey}, {"1", orange}}));
    model.addParsing();
    model.removePDF();
    EXPECT_EQ(shown(view), QList<Shown>({{"3", orange}, {"1", orange}, {"0", grey}}));

    const int widthBefore = view.findChild<QLabel*>("htmlCount")->sizeHint().width();
    model.addHTML(7); // 10: two digits take no more room than one
    EXPECT_EQ(view.findChild<QLabel*>("htmlCount")->sizeHint().width(), widthBefore);
}

TEST(ImportStatus, RemovingNeverGoesBelowZeroAndStillNotifies) {
    ImportStatusViewModel model;
    ImportStatusView view(model);
    // Attached before the first change, so it sees one add and four removes, five signals in all,
    // although the last remove leaves the count at 0.
    QSignalSpy html(&model, &ImportStatusViewModel::htmlCountChanged);
    model.addHTML(3);
    const QList<int> expected = {2, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        model.removeHTML();
        EXPECT_EQ(model.htmlCount(), expected[i]);
    }
    EXPECT_EQ(html.count(), 5);
    EXPECT_EQ(shown(view)[0], (Shown{"0", deskkit::systemGrey()}));

    // A negative amount is added as it stands. The next remove then lifts -2 to 0 rather than
    // going on to -3.
    model.addHTML(-2);
    EXPECT_EQ(model.htmlCount(), -2);
    model.removeHTML();
    EXPECT_EQ(model.htmlCount(), 0);

    QSignalSpy parsing(&model, &ImportStatusViewModel::parsingCountChanged);
    QSignalSpy pdf(&model, &ImportStatusViewModel::pdfCountChanged);
    model.removeParsing();
    model.removePDF();
    EXPECT_EQ(model.parsingCount(), 0);
    EXPECT_EQ(model.pdfCount(), 0);
    EXPECT_EQ(parsing.count(), 1);
    EXPECT_EQ(pdf.count(), 1);
}
