#pragma once

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QTabWidget;

namespace platform {
class UserDefaults;
}

namespace settingspanes {

class MacrosView;

// The two clipboard templates, "Default" and "Alternate", one tab each: a heading with the
// tab's favourites menu, an editor bound to the template's key (every keystroke is stored), and
// the macros, appended by a double-click. Both tabs share the macros' expansion.
class SettingsClipboardView : public QWidget {
    Q_OBJECT
public:
    // Makes the favourites menu of the tab editing the key (with its default); none without it.
    using FavouritesMenuMaker =
        std::function<QWidget*(const QString& key, const QString& fallback, QWidget* parent)>;

    explicit SettingsClipboardView(platform::UserDefaults& defaults,
                                   FavouritesMenuMaker favouritesMenu = {},
                                   QWidget* parent = nullptr);
    SettingsClipboardView();

    QTabWidget& tabs() const { return *tabs_; }
    // Tab 0 is "Default", 1 "Alternate".
    QPlainTextEdit& editor(int tab) const;
    MacrosView& macros(int tab) const;

private:
    QWidget* makeTab(int tab, platform::UserDefaults& defaults,
                     const FavouritesMenuMaker& favouritesMenu);

    QTabWidget* tabs_;
    QPlainTextEdit* editors_[2] = {};
    MacrosView* macros_[2] = {};
};

} // namespace settingspanes
