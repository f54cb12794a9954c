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
// Shows that alert modally and ignores how it was closed. Only as the direct answer to a click or
// a key: its loop would hold whatever window is open when queued work ends.
void showModalInfoAlert(const QString& message, const std::optional<QString>& information = {});

// Tells the outcome of work the user asked for without waiting for the answer, and without a loop
// of its own: work that ends on a queued call may find another window's loop running, whose
// buttons would answer nothing until the alert is closed. While an alert with the same message is
// on screen another is not added (a command over many papers, or failures that follow one
// another, show one alert and never a cascade): the one open comes to the front and tells the
// latest outcome in full.
QMessageBox* showInfoAlert(const QString& message, const std::optional<QString>& information = {});
// The same for an action that failed, with a warning icon.
QMessageBox* showFailureAlert(const QString& message,
                              const std::optional<QString>& information = {});

// Adds the button "Delete" marked as destructive. As on every alert of the program, the first
// button added is the default one.
QPushButton* addDeleteButton(QMessageBox& alert);
// Adds a button; the first button added becomes the default one.
QPushButton* addButton(QMessageBox& alert, const QString& title, QMessageBox::ButtonRole role);

} // namespace deskkit
