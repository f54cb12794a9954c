/*
 * Lays out the library commands and the background checking switch in two sections. No library
 * work happens here: a clicked button sends its action name through the responder chain, while the
 * switch is bound to a key in the defaults passed in. Both kinds of row are built once, in the
 * constructor, and the view keeps no pointers to them.
 */
#include "settingspanes/SettingsLibraryView.h"

#include "settingspanes/FormSection.h"

#include "common/SettingsKeys.h"
#include "common/SettingsTexts.h"
#include "deskkit/ResponderChain.h"
#include "panekit/SpacedToggle.h"
#include "platform/defaults/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace settingspanes {

namespace keys = common::settings;
namespace texts = common::settingstexts;

namespace {

// The action string serves twice, as the button's object name and as the name sent on a click, so
// renaming it affects lookups as well as handlers.
QPushButton* commandButton(const QString& title, const QByteArray& action, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(action));
    // In a dialog, push buttons are auto-default, and Enter could then trigger a command such as a
    // restore.
    button->setAutoDefault(false);
    // The lambda holds its own copy of the action, because the reference is gone by the time of a
    // click: callers pass temporaries made from literals such as "backupLibrary".
    QObject::connect(button, &QPushButton::clicked, button,
                     [action] { deskkit::ResponderChain::sendAction(action); });
    return button;
}

// Puts the title over its caption on the left and the button on the right. The row is returned
// without an owner; adding it to a section's layout supplies one.
QHBoxLayout* commandRow(const QString& title, const QString& caption, const QString& buttonTitle,
                        const QByteArray& action, QWidget* parent) {
    auto* text = new QVBoxLayout;
    text->addWidget(new QLabel(title, parent));
    auto* small = new QLabel(caption, parent);
    small->setWordWrap(true);
    QFont font = small->font();
    // Scales the caption's own font, so it follows the desktop's size: 10 points become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    small->setFont(font);
    small->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(small);
    auto* row = new QHBoxLayout;
    // The text takes all the spare width, which gives the caption room to wrap and holds the
    // button at the right edge.
    row->addLayout(text, 1);
    row->addWidget(commandButton(buttonTitle, action, parent), 0, Qt::AlignVCenter);
    return row;
}

} // namespace

SettingsLibraryView::SettingsLibraryView()
    : SettingsLibraryView(platform::UserDefaults::standard()) {}

SettingsLibraryView::SettingsLibraryView(platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent) {
    auto* backup = new FormSection(texts::backupAndRestoreSection(), this);
    backup->addRow(commandRow(texts::backupLibrary(), texts::backupCaption(), texts::backupButton(),
                              "backupLibrary", this));
    backup->addRow(commandRow(texts::restoreLibrary(), texts::restoreCaption(),
                              texts::restoreButton(), "restoreLibrary", this));

    auto* integrity = new FormSection(texts::integritySection(), this);
    auto* check = new QHBoxLayout;
    // This command has no caption, so its row is put together here around the same commandButton
    // helper.
    check->addWidget(new QLabel(texts::checkIntegrityNow(), this), 1, Qt::AlignVCenter);
    check->addWidget(commandButton(texts::checkButton(), "checkLibrary", this), 0,
                     Qt::AlignVCenter);
    integrity->addRow(check);
    integrity->addRow(panekit::SpacedToggle::bound(texts::backgroundIntegrityChecking(), defaults,
                                                   keys::purgeOrphansInBackground(), false, this));

    auto* form = new QVBoxLayout(this);
    form->addWidget(backup);
    form->addWidget(integrity);
    form->addStretch(1);
}

} // namespace settingspanes
