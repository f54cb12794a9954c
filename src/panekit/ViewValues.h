#pragma once

#include <QKeySequence>
#include <QMargins>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace panekit {

// Margins with the same horizontal length left and right, and vertical top and bottom.
QMargins edgeInsets(int horizontal, int vertical);

// The key of the digit n; empty outside 0 to 9, whose text is no single key.
QKeySequence keyEquivalent(int n);

// The HTML put in a page whose body takes the family, size (in px) and colour given, with
// dark cyan links and an empty line between two paragraphs that follow each other directly.
QString htmlDocument(const QString& html, const QString& fontFamily,
                     std::optional<double> size = std::nullopt,
                     std::optional<QString> colour = std::nullopt);
// A label showing that document, or "Error with HTML" when the text is not valid UTF-16.
QLabel* htmlText(const QString& html, const QString& fontFamily,
                 std::optional<double> size = std::nullopt,
                 std::optional<QString> colour = std::nullopt, QWidget* parent = nullptr);

} // namespace panekit
