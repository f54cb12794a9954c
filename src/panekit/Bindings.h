#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace platform {
class UserDefaults;
}

// Controls bound to one settings key each. A bound control shows the key's stored value, else
// its registered default, else the fallback given here; it writes the key at once when the user
// changes it, and only then; and it follows changes made to the key elsewhere without writing
// them back. The binding lives as long as the control.
namespace panekit {

void bindSwitch(QAbstractButton& button, platform::UserDefaults& defaults, const QString& key,
                bool fallback);

// Each item's data is the text it stores. A value that no item holds stays stored and the box
// shows no item.
void bindComboBox(QComboBox& box, platform::UserDefaults& defaults, const QString& key,
                  const QString& fallback);

void bindText(QLineEdit& edit, platform::UserDefaults& defaults, const QString& key,
              const QString& fallback);

// Every keystroke writes the whole text; a change from elsewhere re-sets the editor only when
// its text differs, so the caret and undo history of an editor being typed in stay put.
void bindPlainText(QPlainTextEdit& edit, platform::UserDefaults& defaults, const QString& key,
                   const QString& fallback);

// The slider's positions stand for position × scale, stored as a double. A stored value off the
// slider's grid stays as it is until the user moves the slider; the slider shows the nearest
// position. shown is told every value the control shows, for a label beside it.
void bindSlider(QSlider& slider, platform::UserDefaults& defaults, const QString& key,
                double fallback, double scale, std::function<void(double)> shown = {});

} // namespace panekit
