#pragma once

#include <QString>

class QLabel;

// Text from outside (titles, authors, notes, tags, addresses, file names, peer names, reasons
// quoting them) shown in a widget as written. Qt takes any label or tooltip text that looks like
// markup for rich text and then reads the local file an <img> names (a FIFO hangs the program,
// /dev/zero exhausts its memory) before it asks any resource provider, so no process-wide setting
// stops it: each kind of widget text is given only in a form it cannot take for markup. An
// alert's texts have theirs in Alerts.h (setAlertTexts).
namespace deskkit {

// Shows the text in the label as written.
void setLabelText(QLabel& label, const QString& text);

// The text as a tooltip shows it written, for setToolTip, an item model's Qt::ToolTipRole and
// QToolTip::showText alike. An empty text stays empty, so no tooltip is shown.
QString toolTipText(const QString& text);

// A menu item's text as written: "&" would otherwise mark the next letter as its shortcut.
QString menuItemText(const QString& text);

} // namespace deskkit
