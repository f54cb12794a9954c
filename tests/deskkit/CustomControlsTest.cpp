/*
 * Checks controls that change colour, text handling or scrolling in answer to focus, typing, the
 * mouse and drags. The events are built by hand and sent straight to the widget, or to the
 * viewport of a list, so the tests need neither a real pointer nor an active window. The colours
 * are compared with the named ones from Colors.h.
 */
#include "deskkit/Colors.h"
#include "deskkit/DropScrollLock.h"
#include "deskkit/HideableViewStack.h"
#include "deskkit/HighlightingButton.h"
#include "deskkit/HighlightingSearchField.h"
#include "deskkit/HighlightingTextField.h"
#include "deskkit/HighlightingTextView.h"
#include "deskkit/IgnoreDoubleHyphenTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace deskkit;

namespace {

// Focus changes sent straight to the widget: offscreen windows are never active.
void focusIn(QWidget& widget) {
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&widget, &event);
}
void focusOut(QWidget& widget) {
    QFocusEvent event(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&widget, &event);
}

// A key that types the text, as a keyboard layout with that character sends it.
void typeText(QWidget& widget, const QString& text) {
    // The key code is 0, so the text alone tells the widget what was typed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

// A list that takes links, as the papers table does.
class LinkDropList : public QListWidget {
protected:
    // QListWidget by itself takes its own item format, not links, so they are accepted here. Other
    // data is left as it arrived.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
};

} // namespace

// Orange needs both conditions, a text in the field and no focus. Focus brings back the label
// colour, and so does leaving the field empty.
TEST(HighlightingSearchField, StaysOrangeAfterEditingWhileItHoldsASearch) {
    HighlightingSearchField field;
    focusIn(field);
    field.setText(QStringLiteral("sleep"));
    EXPECT_EQ(deskkit::textColor(field), labelColor());
    focusOut(field);
    EXPECT_EQ(deskkit::textColor(field), systemOrange());
    focusIn(field);
    EXPECT_EQ(deskkit::textColor(field), labelColor());
    // Cleared while focused, so that the next loss of focus finds nothing to mark.
    field.clear();
    focusOut(field);
    EXPECT_EQ(deskkit::textColor(field), labelColor());
}

TEST(HighlightingTextField, IsDimmedUnlessEdited) {
    HighlightingTextField field;
    field.setText(QStringLiteral("Nature"));
    focusIn(field);
    EXPECT_EQ(deskkit::textColor(field), labelColor());
    // Emitted by hand: the end of editing dims the field even though no focus-out event was sent.
    emit field.editingFinished();
    EXPECT_EQ(deskkit::textColor(field), secondaryLabelColor());
}

TEST(HighlightingTextView, LosingFocusDimsAndDropsTheSelection) {
    HighlightingTextView view;
    view.setPlainText(QStringLiteral("Circadian rhythm"));
    focusIn(view);
    view.selectAll();
    EXPECT_EQ(deskkit::textColor(view), labelColor());
    focusOut(view);
    EXPECT_FALSE(view.textCursor().hasSelection());
    // The cursor returns to the start, and does not stay at the end of the dropped selection.
    EXPECT_EQ(view.textCursor().position(), 0);
    EXPECT_EQ(deskkit::textColor(view), secondaryLabelColor());
}

// Tries a key press, the clipboard and an input method in turn. Each brings a single em dash, and
// the two hyphens have to be left alone.
TEST(IgnoreDoubleHyphenTextView, RefusesALoneEmDashFromEveryRoad) {
    IgnoreDoubleHyphenTextView view;
    view.setPlainText(QStringLiteral("--"));
    // At the end, so that a dash let through would show up after the hyphens.
    view.moveCursor(QTextCursor::End);
    const QString emDash(QChar(0x2014));
    typeText(view, emDash);
    QApplication::clipboard()->setText(emDash);
    view.paste();
    QInputMethodEvent composed;
    composed.setCommitString(emDash);
    QApplication::sendEvent(&view, &composed);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("--"));
    // An en dash, or a dash inside longer text, is ordinary text.
    typeText(view, QString(QChar(0x2013)));
    QApplication::clipboard()->setText(QStringLiteral("a") + emDash + QStringLiteral("b"));
    view.paste();
    // Both later inputs arrive whole, the em dash between the letters included.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("--") + QChar(0x2013) + QStringLiteral("a") +
                                      emDash + QStringLiteral("b"));
}

TEST(HighlightingButton, TintsInTheLinkColourWhileTheMouseIsOver) {
    HighlightingButton button(QStringLiteral("DOI"));
    EXPECT_EQ(button.tint(), secondaryLabelColor());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.tint(), button.palette().color(QPalette::Link));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.tint(), secondaryLabelColor());
}

TEST(HideableViewStack, ShowsItsViewOnlyWhileTheMouseIsOver) {
    HideableViewStack stack;
    auto* extra = new QWidget(&stack);
    stack.setHideableView(extra);
    // A child of a hidden parent is never visible, so without this the next check would pass
    // whatever the stack does.
    stack.show();
    EXPECT_FALSE(extra->isVisible());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&stack, &enter);
    EXPECT_TRUE(extra->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&stack, &leave);
    EXPECT_FALSE(extra->isVisible());
}

// The lock has to stop both ways of scrolling, the wheel and the list's automatic scrolling near
// its edges, and to give both back when the drag leaves. Plain text serves as the counterexample
// that locks nothing.
TEST(DropScrollLock, LinksFromOutsideFreezeTheListUntilTheDragEnds) {
    LinkDropList list;
    // 200 rows are far taller than the 200 pixel view, so the wheel has somewhere to go.
    for (int row = 0; row < 200; ++row)
        list.addItem(QString::number(row));
    list.setDragDropMode(QAbstractItemView::DragDrop);
    list.resize(200, 200);
    list.show();
    // Declared after the list, so it is destroyed while the list still exists.
    DropScrollLock lock(list);
    // Qt delivers drags and wheel turns over an item view to its viewport, so the events are sent
    // there.
    QWidget& viewport = *list.viewport();

    const auto enter = [&](const QMimeData& data) {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&viewport, &event);
    };
    // Tells whether a turn of the wheel moved the list. The delta of -240 is two notches of 120
    // downwards, since a list at its top could not move up.
    const auto wheel = [&] {
        const int before = list.verticalScrollBar()->value();
        QWheelEvent event(QPointF(5, 5), viewport.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &event);
        return list.verticalScrollBar()->value() != before;
    };

    QMimeData links;
    links.setUrls({QUrl(QStringLiteral("https://example.org/paper"))});
    QMimeData text;
    text.setText(QStringLiteral("plain"));

    enter(text);
    EXPECT_FALSE(lock.isLocked()) << "no links: scrolling stays";
    const auto leave = [&] {
        QDragLeaveEvent event;
        QApplication::sendEvent(&viewport, &event);
    };
    // Ends the text drag, so that the links arrive as a new one.
    leave();

    enter(links);
    EXPECT_TRUE(lock.isLocked());
    EXPECT_FALSE(list.hasAutoScroll());
    EXPECT_FALSE(wheel());
    leave();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(list.hasAutoScroll());
    // Also proves that the helper can scroll this list, so the refusal above was the lock's doing.
    EXPECT_TRUE(wheel());
}
