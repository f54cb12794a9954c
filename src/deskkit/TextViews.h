#pragma once

#include <QString>

class QPlainTextEdit;
class QTextEdit;

namespace deskkit {

// The selected part of the text, counted in UTF-16 units; empty when nothing is selected.
QString selectedString(const QTextEdit& view);
QString selectedString(const QPlainTextEdit& view);

} // namespace deskkit
