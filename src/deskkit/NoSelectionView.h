#pragma once

#include <QWidget>

class QLabel;

namespace deskkit {

// What a detail pane shows in place of one item: its owner writes the status's text into the
// label.
class NoSelectionView : public QWidget {
    Q_OBJECT
public:
    enum class Status { noSelection, multipleSelection };

    explicit NoSelectionView(QWidget* parent = nullptr);

    QLabel* label() const { return label_; }

private:
    QLabel* label_ = nullptr;
};

} // namespace deskkit
