#pragma once

#include <QWidget>

class QLabel;

namespace app {

// The cover the detail pane shows when not exactly one paper is selected, naming the state.
class NoSelectionView : public QWidget {
    Q_OBJECT
public:
    enum class Status { noSelection, multipleSelection };

    explicit NoSelectionView(QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    // "No Selection" or "Multiple Selection".
    void setStatus(Status status);

private:
    QLabel* label_ = nullptr;
};

} // namespace app
