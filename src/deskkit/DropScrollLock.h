#pragma once

#include <QObject>

class QAbstractItemView;

namespace deskkit {

// Keeps a list still while links or files from outside are dragged over it: neither the wheel
// nor the drag's auto-scroll moves it, so the row under the pointer is the row dropped on. A
// drag of the list's own rows scrolls as usual. Lives as long as the view it watches.
class DropScrollLock : public QObject {
    Q_OBJECT
public:
    explicit DropScrollLock(QAbstractItemView& view);

    bool isLocked() const { return locked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLocked(bool locked);

    QAbstractItemView& view_;
    bool locked_ = false;
    bool autoScroll_ = true;
};

} // namespace deskkit
