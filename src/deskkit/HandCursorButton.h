#pragma once

#include <QPushButton>

namespace deskkit {

// A button that shows the pointing-hand cursor over its whole area.
class HandCursorButton : public QPushButton {
    Q_OBJECT
public:
    explicit HandCursorButton(QWidget* parent = nullptr);
    explicit HandCursorButton(const QString& text, QWidget* parent = nullptr);
};

} // namespace deskkit
