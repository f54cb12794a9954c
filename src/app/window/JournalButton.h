#pragma once

#include "deskkit/HighlightingButton.h"

#include <functional>

namespace app {

// The journal's name as a button, over the journal cell of the row under the pointer: in the
// link colour while the pointer is on it, the secondary label colour otherwise, and drawn where
// the cell draws its text. A press goes to the handler with its mouse button and modifier keys
// (the menu, or the modified click's action); the button's own click never runs.
class JournalButton : public deskkit::HighlightingButton {
    Q_OBJECT
public:
    // The mouse button, the modifier keys and the global point below the button's left end.
    using PressHandler =
        std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& below)>;

    JournalButton(const QString& journal, PressHandler pressed, QWidget* parent = nullptr);
    // Shown as written, "&" and all.
    void setJournal(const QString& journal);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The press has shown the menu: the table's own context menu stays closed.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PressHandler pressed_;
};

} // namespace app
