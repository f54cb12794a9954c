/*
 * Pairs a wrapping label with a Switch in one row. bound() builds such a row and passes its switch
 * to bindSwitch(), which then keeps it and the stored key in step.
 */
#include "panekit/SpacedToggle.h"

#include "panekit/Bindings.h"
#include "panekit/Switch.h"

#include <QHBoxLayout>
#include <QLabel>

namespace panekit {

SpacedToggle::SpacedToggle(const QString& label, QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(label, this))
    , switch_(new Switch(this)) {
    // A mnemonic marked with & in the label acts on the switch, its buddy.
    label_->setBuddy(switch_);
    // The label gives way before the switch does: a long one wraps, the switch stays whole.
    label_->setWordWrap(true);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The switch paints no text, so assistive tools need the name set here.
    switch_->setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 against 0 gives the label all the spare width.
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(switch_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

SpacedToggle* SpacedToggle::bound(const QString& label, platform::UserDefaults& defaults,
                                  const QString& key, bool fallback, QWidget* parent) {
    auto* row = new SpacedToggle(label, parent);
    row->switch_->setObjectName(key);
    bindSwitch(*row->switch_, defaults, key, fallback);
    return row;
}

} // namespace panekit
