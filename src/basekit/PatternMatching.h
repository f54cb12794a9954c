#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Regular-expression helpers (ICU syntax) and validators for New Zealand phone numbers,
// e-mail addresses and National Health Index numbers.
namespace basekit {

// Every match's whole text followed by the texts of its groups that took part, match after
// match, matched case-insensitively. An invalid pattern logs "Invalid regEx: …" and gives none.
QStringList groups(const QString& text, const QString& pattern);
// The whole text of every match (case-sensitive); nothing, silently, for an invalid pattern.
QStringList extractStrings(const QString& text, const QString& pattern);

// Three capital letters other than I and O, then four digits.
const QString& nhiRegEx();
const QString& urlRegEx();

// Judged on the digits of the text alone, so spaces, brackets and dashes do not matter.
bool isValidPhoneNumber(const QString& text);
bool isValidMobileNumber(const QString& text);
bool isValidEmail(const QString& text);
// The first NHI number in the text, upper-cased, when its check digit is right.
std::optional<QString> validNHI(const QString& text);

} // namespace basekit
