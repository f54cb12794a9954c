/*
 * Builds the alert that asks for a favourite's name and keeps its accepting button in step with
 * the text. Typing, setText and setAcceptable all lead to judge, which applies the rule the caller
 * supplied; the dialog itself knows nothing of the list.
 */
#include "app/settings/FavouriteNameDialog.h"

#include "common/DesktopTexts.h"
#include "common/SettingsTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace texts = common::settingstexts;

FavouriteNameDialog::FavouriteNameDialog(Kind kind, QWidget* parent)
    : QDialog(parent)
    , kind_(kind)
    , lineEdit_(new QLineEdit(this)) {
    const bool saving = kind == Kind::Save;
    setWindowTitle(saving ? texts::saveAsFavourite() : texts::renameFavouriteTitle());
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(common::texts::cancel(), QDialogButtonBox::RejectRole);
    accept_ =
        buttons->addButton(saving ? texts::saveFavouriteButton() : texts::renameFavouriteButton(),
                           QDialogButtonBox::AcceptRole);
    // Return in the line edit presses the default button, and does nothing while that button is
    // disabled.
    accept_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lineEdit_, &QLineEdit::textChanged, this, &FavouriteNameDialog::judge);

    auto* title = new QLabel(windowTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* column = new QVBoxLayout(this);
    column->addWidget(title);
    column->addWidget(new QLabel(
        saving ? texts::saveAsFavouriteMessage() : texts::renameFavouriteMessage(), this));
    column->addWidget(lineEdit_);
    column->addWidget(buttons);
}

QString FavouriteNameDialog::text() const {
    return lineEdit_->text();
}

void FavouriteNameDialog::setText(const QString& text) {
    lineEdit_->setText(text);
    // textChanged stays silent when the new text equals the old one, so the button is judged here
    // as well.
    judge();
}

void FavouriteNameDialog::setAcceptable(std::function<bool(const QString&)> acceptable) {
    acceptable_ = std::move(acceptable);
    // The text may have been set before the rule, so it is judged again at once.
    judge();
}

void FavouriteNameDialog::judge() {
    // Without a rule any text passes, even an empty one.
    accept_->setEnabled(!acceptable_ || acceptable_(lineEdit_->text()));
}

} // namespace app
