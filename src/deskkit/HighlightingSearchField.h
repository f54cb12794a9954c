#pragma once

#include <QLineEdit>

namespace deskkit {

// A search field whose text stays orange after editing while it holds a search, so that a
// forgotten search that narrows a list is seen; while edited it shows the label colour.
class HighlightingSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit HighlightingSearchField(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace deskkit
