#pragma once

#include <QPointer>
#include <QWidget>

namespace deskkit {

// A row of views of which one, the hideable view, is shown only while the mouse is over the
// row: controls that would clutter a pane appear where the user reaches for them.
class HideableViewStack : public QWidget {
    Q_OBJECT
public:
    explicit HideableViewStack(QWidget* parent = nullptr);

    // A view of the row (or none); hidden until the mouse enters.
    void setHideableView(QWidget* view);
    QWidget* hideableView() const { return hideableView_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<QWidget> hideableView_;
};

} // namespace deskkit
