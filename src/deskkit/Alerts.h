#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>
#include <optional>

namespace deskkit {

// Sets the alert's message, its informative text (none when not given) and its detailed text
// (none when not given), each shown as written: they quote titles, file names and values that
// came from outside, and Qt would take any of them that looks like markup for rich text.
void setAlertTexts(QMessageBox& alert, const QString& message,
                   const std::optional<QString>& information = {},
                   const std::optional<QString>& details = {});

// An alert with the message, the informative text only when one is given, and one button "OK".
std::unique_ptr<QMessageBox> makeInfoAlert(const QString& message,
                                           const std::optional<QString>& information = {});
// Shows that alert modally and ignores how it was closed.
void showModalInfoAlert(const QString& message, const std::optional<QString>& information = {});

// Tells that an action the user asked for failed, without waiting for the answer. While an alert
// with the same message is on screen another is not added: a command over many papers, or
// failures that follow one another, show one alert and never a cascade.
QMessageBox* showFailureAlert(const QString& message,
                              const std::optional<QString>& information = {});

// Adds the button "Delete" marked as destructive. As on every alert of the program, the first
// button added is the default one.
QPushButton* addDeleteButton(QMessageBox& alert);
// Adds a button; the first button added becomes the default one.
QPushButton* addButton(QMessageBox& alert, const QString& title, QMessageBox::ButtonRole role);

} // namespace deskkit
