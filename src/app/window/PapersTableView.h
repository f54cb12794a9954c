#pragma once

#include <QTableView>

namespace app {

// The papers table's widget. It tells apart selection changes made by the user (through
// selectionCommand, which only user input asks) from those the program makes, and hands
// Return (not the keypad's Enter) on as a request to open.
class PapersTableView : public QTableView {
    Q_OBJECT
public:
    explicit PapersTableView(QWidget* parent = nullptr);

    // True from a user's selection gesture until the controller has taken the change.
    bool userSelectionChange() const { return userSelectionChange_; }
    void clearUserSelectionChange() { userSelectionChange_ = false; }

public slots:
    // Select All does not ask selectionCommand; it is the user's change all the same.
    void selectAll() override;

signals:
    void openRequested();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    mutable bool userSelectionChange_ = false;
};

} // namespace app
