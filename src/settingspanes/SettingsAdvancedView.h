#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace platform {
class UserDefaults;
}

namespace settingspanes {

// The import and update switches and the import throttle. Each control's object name is the
// settings key it edits.
class SettingsAdvancedView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAdvancedView(platform::UserDefaults& defaults, QWidget* parent = nullptr);
    SettingsAdvancedView();

    QSlider& throttleSlider() const { return *slider_; }
    QLabel& throttleText() const { return *throttleText_; }

private:
    QSlider* slider_;
    QLabel* throttleText_;
};

} // namespace settingspanes
