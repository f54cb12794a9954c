/*
 * Ties Qt controls to settings keys in both directions. Each bind function gives follow() a
 * closure that reads the key and updates the control; follow() runs it at once and again whenever
 * the store reports that key changed. A second connection carries the control's own change signal
 * back to the store. The closures hold control and store by reference, and each connection ends
 * when either object is destroyed.
 */
#include "panekit/Bindings.h"

#include "platform/defaults/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace panekit {

namespace {

// Runs show now and again on every change of the key, with the control's own signals blocked
// so that showing is never taken for a user's change.
template <typename Show>
void follow(QWidget& control, platform::UserDefaults& defaults, const QString& key, Show show) {
    {
        const QSignalBlocker blocker(&control);
        show();
    }
    QObject::connect(&defaults, &platform::UserDefaults::keyChanged, &control,
                     [&control, key, show](const QString& changed) {
                         if (changed != key) return;
                         const QSignalBlocker blocker(&control);
                         show();
                     });
}

} // namespace

void bindSwitch(QAbstractButton& button, platform::UserDefaults& defaults, const QString& key,
                bool fallback) {
    button.setCheckable(true);
    follow(button, defaults, key, [&button, &defaults, key, fallback] {
        const bool value = defaults.optionalBool(key).value_or(fallback);
        if (button.isChecked() != value) button.setChecked(value);
    });
    QObject::connect(&button, &QAbstractButton::toggled, &defaults,
                     [&defaults, key](bool on) { defaults.set(key, on); });
}

void bindComboBox(QComboBox& box, platform::UserDefaults& defaults, const QString& key,
                  const QString& fallback) {
    follow(box, defaults, key, [&box, &defaults, key, fallback] {
        // The items must be in the box before it is bound, since the lookup runs only now and when
        // the key changes. findData gives -1 for a value no item holds, and index -1 clears the
        // selection.
        const int index = box.findData(defaults.string(key).value_or(fallback));
        if (box.currentIndex() != index) box.setCurrentIndex(index);
    });
    // activated comes only from the user's choice, so setCurrentIndex called by other code is not
    // written to the store.
    QObject::connect(&box, &QComboBox::activated, &defaults, [&box, &defaults, key](int index) {
        defaults.set(key, box.itemData(index).toString());
    });
}

void bindText(QLineEdit& edit, platform::UserDefaults& defaults, const QString& key,
              const QString& fallback) {
    follow(edit, defaults, key, [&edit, &defaults, key, fallback] {
        const QString value = defaults.string(key).value_or(fallback);
        // setText would move the caret to the end, so text that already matches is left alone.
        if (edit.text() != value) edit.setText(value);
    });
    QObject::connect(&edit, &QLineEdit::textEdited, &defaults,
                     [&defaults, key](const QString& text) { defaults.set(key, text); });
}

void bindPlainText(QPlainTextEdit& edit, platform::UserDefaults& defaults, const QString& key,
                   const QString& fallback) {
    follow(edit, defaults, key, [&edit, &defaults, key, fallback] {
        const QString value = defaults.string(key).value_or(fallback);
        if (edit.toPlainText() != value) edit.setPlainText(value);
    });
    // textChanged also fires for setPlainText, unlike QLineEdit's textEdited, so here the blocker
    // in follow() is what keeps a shown value from being written back.
    QObject::connect(&edit, &QPlainTextEdit::textChanged, &defaults,
                     [&edit, &defaults, key] { defaults.set(key, edit.toPlainText()); });
}

void bindSlider(QSlider& slider, platform::UserDefaults& defaults, const QString& key,
                double fallback, double scale, std::function<void(double)> shown) {
    // follow() copies the closure into its connection. Sharing tell and last by pointer lets later
    // runs see the value that the first run recorded.
    auto tell = std::make_shared<std::function<void(double)>>(std::move(shown));
    auto last = std::make_shared<std::optional<double>>();
    follow(slider, defaults, key, [&slider, &defaults, key, fallback, scale, tell, last] {
        const double value = defaults.optionalDouble(key).value_or(fallback);
        // NaN differs from itself: compare the bits' meaning, not the values.
        const bool same = *last && (**last == value || (std::isnan(**last) && std::isnan(value)));
        if (same) return;
        *last = value;
        if (std::isfinite(value)) {
            // With scale 0.25 a stored 0.6 gives 2.4, so position 2, while shown is still told
            // 0.6. Clamping as a double comes before the cast, because a value too large for int
            // must not reach it.
            const double position = std::round(value / scale);
            const double bounded =
                std::clamp(position, double(slider.minimum()), double(slider.maximum()));
            slider.setValue(int(bounded));
        }
        if (*tell) (*tell)(value);
    });
    // Set the slider's range before binding: a later range change that moves the position emits
    // valueChanged too, and so writes the key.
    QObject::connect(
        &slider, &QSlider::valueChanged, &defaults,
        [&defaults, key, scale](int position) { defaults.set(key, position * scale); });
}

} // namespace panekit
