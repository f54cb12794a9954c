/*
 * Offers a viewer for opening PDFs, another for opening them with Shift, and a switch for trashing
 * imported files. Both combo boxes are filled by the same helper from the same handlers and differ
 * in the settings key they are bound to. The list of names is read only during construction, so an
 * open view does not pick up later changes.
 */
#include "settingspanes/SettingsPDFsView.h"

#include "common/SettingsKeys.h"
#include "common/SettingsTexts.h"
#include "hostkit/PDFHandlers.h"
#include "panekit/Bindings.h"
#include "panekit/SpacedToggle.h"
#include "platform/defaults/UserDefaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace settingspanes {

namespace keys = common::settings;
namespace texts = common::settingstexts;

namespace {

// Each item carries a handler name as its data, apart from the text shown. They differ for the
// first item, whose text is a label while its data is the default handler's name.
QComboBox* picker(const hostkit::PDFHandlers& handlers, platform::UserDefaults& defaults,
                  const QString& key, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    box->setFixedWidth(200);
    // The stored default stands for the desktop's own viewer; it comes first.
    const QString viewer = hostkit::PDFHandlers::defaultHandlerName();
    box->addItem(texts::defaultPDFViewer(), viewer);
    for (const QString& name : handlers.arrayOfNames()) {
        // The default handler already has the first item, so a list that contains it too does not
        // show it twice.
        if (name != viewer) box->addItem(name, name);
    }
    // Binding comes after filling, so that a stored name has an item to match.
    panekit::bindComboBox(*box, defaults, key, viewer);
    return box;
}

// The label takes the spare width, so the fixed-width boxes of both rows line up at the right.
QHBoxLayout* pickerRow(const QString& title, QComboBox* box, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(title, parent), 1, Qt::AlignVCenter);
    row->addWidget(box, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

SettingsPDFsView::SettingsPDFsView()
    : SettingsPDFsView(platform::UserDefaults::standard(), hostkit::PDFHandlers::shared()) {}

// The handlers are needed only while the boxes are being filled; no reference to them is kept.
SettingsPDFsView::SettingsPDFsView(platform::UserDefaults& defaults,
                                   const hostkit::PDFHandlers& handlers, QWidget* parent)
    : QWidget(parent)
    , standard_(picker(handlers, defaults, keys::standardPDFHandler(), this))
    , alternate_(picker(handlers, defaults, keys::alternatePDFHandler(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(20);
    column->addLayout(pickerRow(texts::openPDFsWith(), standard_, this));
    column->addLayout(pickerRow(texts::shiftOpenPDFsWith(), alternate_, this));
    column->addSpacing(20);
    column->addWidget(panekit::SpacedToggle::bound(texts::moveToTrashAfterImporting(), defaults,
                                                   keys::automaticallyTrashImportedPDF(), false,
                                                   this));
    // Absorbs the leftover height, keeping the rows together at the top.
    column->addStretch(1);
}

} // namespace settingspanes
