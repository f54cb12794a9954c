/*
 * Builds the advanced form from three switches and a throttle slider, each bound to its own key in
 * the defaults passed in. Once the constructor has run, the bindings carry the changes, and the
 * class only hands out the slider and its label. The label's text comes from the callback given to
 * the slider's binding.
 */
#include "settingspanes/SettingsAdvancedView.h"

#include "settingspanes/FormSection.h"

#include "common/SettingsKeys.h"
#include "common/SettingsTexts.h"
#include "panekit/Bindings.h"
#include "panekit/SpacedToggle.h"
#include "platform/defaults/UserDefaults.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace settingspanes {

namespace keys = common::settings;
namespace texts = common::settingstexts;

using panekit::SpacedToggle;

SettingsAdvancedView::SettingsAdvancedView()
    : SettingsAdvancedView(platform::UserDefaults::standard()) {}

SettingsAdvancedView::SettingsAdvancedView(platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , slider_(new QSlider(Qt::Horizontal, this))
    , throttleText_(new QLabel(this)) {
    auto* importing = new FormSection(texts::importingSection(), this);
    importing->addRow(SpacedToggle::bound(texts::reformatAuthors(), defaults,
                                          keys::automaticallySanitiseAuthors(), false, this));
    importing->addRow(SpacedToggle::bound(texts::reformatAbstracts(), defaults,
                                          keys::automaticallySanitiseAbstract(), false, this));
    importing->addRow(SpacedToggle::bound(texts::requestsHeadOnly(), defaults,
                                          keys::httpRequestHeadOnly(), false, this));

    // Positions 1 to 12 stand for 10 to 120 seconds in steps of 10.
    slider_->setObjectName(keys::importThrottle());
    // This range and the factor 10 passed to bindSlider belong together: position 3 means 30
    // seconds. Changing the step size means changing both.
    slider_->setRange(1, 12);
    // QSlider's own page step is 10, which would take a single page move from position 1 to 11.
    slider_->setPageStep(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setMaximumWidth(300);
    // Digits of equal width keep the text from jittering as the slider moves, say from 20 to 30.
    throttleText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* throttle = new QHBoxLayout;
    throttle->setSpacing(2);
    throttle->addWidget(new QLabel(texts::throttleToEvery(), this), 0, Qt::AlignVCenter);
    throttle->addWidget(throttleText_, 0, Qt::AlignVCenter);
    // This gap and the slider share the spare width equally until the slider reaches its maximum
    // of 300; after that the gap takes the rest.
    throttle->addStretch(1);
    throttle->addWidget(slider_, 1, Qt::AlignVCenter);
    importing->addRow(throttle);
    // The callback gets seconds, not slider positions, as a double and turns them into a whole
    // number for the label. It captures this, so it relies on the view being alive whenever it
    // runs.
    panekit::bindSlider(*slider_, defaults, keys::importThrottle(), keys::defaultImportThrottle, 10,
                        [this](double seconds) {
                            throttleText_->setText(texts::throttleSeconds(
                                platform::UserDefaults::truncatedInteger(seconds)));
                        });

    // No update channel on Linux (see the README), so no "Updates" section to choose one in.
    auto* form = new QVBoxLayout(this);
    form->addWidget(importing);
    // Takes the leftover height, so the section stays at the top instead of being stretched.
    form->addStretch(1);
}

} // namespace settingspanes
