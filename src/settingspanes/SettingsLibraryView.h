#pragma once

#include <QWidget>

namespace platform {
class UserDefaults;
}

namespace settingspanes {

// Backup, restore and the integrity check, sent by name to whoever handles them, and the
// background integrity switch.
class SettingsLibraryView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsLibraryView(platform::UserDefaults& defaults, QWidget* parent = nullptr);
    SettingsLibraryView();
};

} // namespace settingspanes
