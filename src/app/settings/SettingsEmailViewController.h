#pragma once

#include <QWidget>

class QTableView;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class RecipientsTableModel;

// The stored e-mail recipients of the library's view context: a table of name and address,
// edited in place, with "+" to add one and "−" to delete the selected ones. Changes stay in the
// view context until its next save; the pane neither saves nor checks what is typed.
class SettingsEmailViewController : public QWidget {
    Q_OBJECT
public:
    explicit SettingsEmailViewController(platform::ManagedObjectContext& viewContext,
                                         QWidget* parent = nullptr);

    QTableView& tableView() const { return *tableView_; }
    RecipientsTableModel& recipients() const { return *model_; }

    // "+": a new recipient in the last row, its name being edited.
    void add();
    // "−": deletes the selected recipients.
    void remove();

private:
    RecipientsTableModel* model_;
    QTableView* tableView_;
};

} // namespace app
