#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace app {

class Tag;

// The rename popover: a line edit holding the tag's label. Return renames the tag to the text
// as typed (an empty or unchanged text too); Escape or a click outside closes it and renames
// nothing. It deletes itself once closed.
class RenameTagViewController : public QWidget {
    Q_OBJECT
public:
    explicit RenameTagViewController(Tag& tag, QWidget* parent = nullptr);

    QLineEdit* labelField() const { return labelField_; }
    Tag* tag() const { return tag_; }

    // Shows the popover with its left edge at the point (global coordinates), centred on it
    // vertically, and gives the field the focus.
    void present(const QPoint& rightEdgeOfRow);
    // Closes the popover, then renames (or merges) the tag.
    void commitRename();

private:
    QLineEdit* labelField_ = nullptr;
    Tag* tag_ = nullptr;
};

} // namespace app
