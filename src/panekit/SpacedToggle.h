#pragma once

#include <QWidget>

class QLabel;

namespace platform {
class UserDefaults;
}

namespace panekit {

class Switch;

// A row with its label at the leading edge and a switch at the trailing edge, the free space
// between them.
class SpacedToggle : public QWidget {
    Q_OBJECT
public:
    explicit SpacedToggle(const QString& label, QWidget* parent = nullptr);
    // A toggle whose switch is bound to the key and named after it.
    static SpacedToggle* bound(const QString& label, platform::UserDefaults& defaults,
                               const QString& key, bool fallback, QWidget* parent);

    QLabel& label() const { return *label_; }
    Switch& switchButton() const { return *switch_; }

private:
    QLabel* label_;
    Switch* switch_;
};

} // namespace panekit
