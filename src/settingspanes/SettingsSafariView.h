#pragma once

#include <QWidget>

#include <functional>

namespace platform {
class UserDefaults;
}

namespace settingspanes {

// The browser extension: a button to its browser page, and whether PDFs are downloaded
// automatically after an import.
class SettingsSafariView : public QWidget {
    Q_OBJECT
public:
    // install runs when the user presses "Install"; by default it opens the browser's page.
    explicit SettingsSafariView(platform::UserDefaults& defaults,
                                std::function<void()> install = {}, QWidget* parent = nullptr);
    SettingsSafariView();
};

} // namespace settingspanes
