#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace app {

// The small alert that asks for a favourite's name: a message, a line edit, the accepting
// button and "Cancel". The accepting button is enabled only while the typed text passes.
class FavouriteNameDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Save, Rename };

    explicit FavouriteNameDialog(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QLineEdit& lineEdit() const { return *lineEdit_; }
    QPushButton& acceptButton() const { return *accept_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QString text() const;
    void setText(const QString& text);
    void setAcceptable(std::function<bool(const QString&)> acceptable);

private:
    void judge();

    Kind kind_;
    QLineEdit* lineEdit_;
    QPushButton* accept_;
    QPushButton* cancel_;
    std::function<bool(const QString&)> acceptable_;
};

} // namespace app
