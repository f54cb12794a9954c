#pragma once

#include <QTableView>

namespace app {

// The tag sidebar's table widget. Return and the keypad's Enter ask to toggle the selected tag
// and the copy key asks to copy it; every other key is the table's. It says which row a press
// landed on (-1 for none), and takes papers only as a copy.
class TagsTableView : public QTableView {
    Q_OBJECT
public:
    explicit TagsTableView(QWidget* parent = nullptr);

public slots:
    // Edit › Copy sends this to the focused widget by name, as it does to a text field.
    void copy() { emit copyRequested(); }

signals:
    void toggleRequested();
    void copyRequested();
    void rowPressed(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace app
