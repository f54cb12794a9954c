#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace app {

class EmailRecipientsViewModel;

// "Choose Email Recipients": a fixed 500 by 500 window over the model, one row per recipient
// (a click ticks it), the "Include Attachments" switch, "Cancel" and "Proceed". Made once and
// shown again; each activation posts "Choose_Recipients_Became_Key", on which the model reloads.
class ChooseRecipientsWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChooseRecipientsWindow(std::unique_ptr<EmailRecipientsViewModel> model,
                                    QWidget* parent = nullptr);
    ~ChooseRecipientsWindow() override;

    EmailRecipientsViewModel& model() const { return *model_; }
    QListWidget* list() const { return list_; }
    QCheckBox* attachmentsSwitch() const { return attachments_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* proceedButton() const { return proceed_; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuildRows();
    void showTick(int row);

    std::unique_ptr<EmailRecipientsViewModel> model_;
    QListWidget* list_ = nullptr;
    QCheckBox* attachments_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* proceed_ = nullptr;
};

} // namespace app
