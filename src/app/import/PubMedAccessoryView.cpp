/*
 * Lays out a check box at the left and a button at the right, and turns their signals into outward
 * calls: a toggle goes to completion, a click hands the folder address to the opener given at
 * construction.
 */
#include "app/import/PubMedAccessoryView.h"

#include "common/ImportTexts.h"
#include "common/ReferenceURLs.h"
#include "deskkit/Workspace.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace app {

std::unique_ptr<PubMedAccessoryView> PubMedAccessoryView::loadFromNib() {
    return std::make_unique<PubMedAccessoryView>(
        [](const QUrl& url) { return deskkit::Workspace::shared().open(url); });
}

PubMedAccessoryView::PubMedAccessoryView(Opener opener)
    : opener_(std::move(opener))
    , dryRun_(new QCheckBox(common::texts::pubMedDryRun(), this)) {
    auto* folder = new QPushButton(common::texts::openPubMedFolder(), this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(dryRun_);
    layout->addStretch();
    layout->addWidget(folder);
    connect(dryRun_, &QCheckBox::toggled, this, &PubMedAccessoryView::toggleDryRun);
    connect(folder, &QPushButton::clicked, this, &PubMedAccessoryView::openPubMedFTP);
}

void PubMedAccessoryView::toggleDryRun(bool on) {
    // Leaving completion unset is allowed: a toggle then changes nothing but the box itself.
    if (completion) completion(on);
}

void PubMedAccessoryView::openPubMedFTP() {
    opener_(common::urls::pmcFTP());
}

} // namespace app
