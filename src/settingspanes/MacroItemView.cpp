/*
 * A label that emits its macro through chosen on a left double-click and leaves other buttons to
 * QLabel.
 */
#include "settingspanes/MacroItemView.h"

#include "common/SettingsTexts.h"

#include <QMouseEvent>

namespace settingspanes {

MacroItemView::MacroItemView(const QString& macro, QWidget* parent)
    : QLabel(macro, parent)
    , macro_(macro) {
    // Under automatic detection, a macro with angle brackets could be rendered as markup.
    setTextFormat(Qt::PlainText);
    setToolTip(common::settingstexts::appendMacroTip());
}

void MacroItemView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit chosen(macro_);
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

} // namespace settingspanes
