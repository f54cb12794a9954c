#pragma once

#include <QTableView>

#include <optional>

namespace deskkit {

// A table view that draws its grid lines afresh after the light or dark appearance changes, so
// that they take the new palette's colour.
class AppearanceChangeFixTableView : public QTableView {
    Q_OBJECT
public:
    explicit AppearanceChangeFixTableView(QWidget* parent = nullptr);

    // The grid line style; Qt::NoPen when no grid is drawn.
    Qt::PenStyle gridStyleMask() const;
    void setGridStyleMask(Qt::PenStyle style);
    // The style last set through setGridStyleMask; nothing when it was never set.
    std::optional<Qt::PenStyle> storedGridStyleMask() const { return storedGridStyleMask_; }

protected:
    void changeEvent(QEvent* event) override;
    void viewDidChangeEffectiveAppearance();

private:
    void applyGridStyle(Qt::PenStyle style);

    std::optional<Qt::PenStyle> storedGridStyleMask_;
};

} // namespace deskkit
