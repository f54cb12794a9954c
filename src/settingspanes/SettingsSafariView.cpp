#include "settingspanes/SettingsSafariView.h"

#include "common/SettingsKeys.h"
#include "common/SettingsTexts.h"
#include "hostkit/BrowserExtensionSettings.h"
#include "panekit/SpacedToggle.h"
#include "panekit/SymbolIcon.h"
#include "platform/defaults/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace settingspanes {

namespace keys = common::settings;
namespace texts = common::settingstexts;

SettingsSafariView::SettingsSafariView()
    : SettingsSafariView(platform::UserDefaults::standard()) {}

SettingsSafariView::SettingsSafariView(platform::UserDefaults& defaults,
                                       std::function<void()> install, QWidget* parent)
    : QWidget(parent) {
    if (!install) install = [] { hostkit::BrowserExtensionSettings::open(); };

    auto* icon = new QLabel(this);
    icon->setPixmap(panekit::symbolIcon(QStringLiteral("doc.badge.arrow.up")).pixmap(20, 20));
    icon->setFixedWidth(20);

    auto* button = new QPushButton(texts::installButton(), this);
    button->setObjectName(QStringLiteral("install"));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [install] { install(); });
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(texts::installExtension(), this), 1, Qt::AlignVCenter);
    top->addWidget(button, 0, Qt::AlignVCenter);

    auto* caption = new QLabel(texts::enableExtension(), this);
    caption->setWordWrap(true);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    caption->setForegroundRole(QPalette::PlaceholderText);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addLayout(top);
    text->addWidget(caption);
    auto* head = new QHBoxLayout;
    head->addWidget(icon, 0, Qt::AlignVCenter);
    head->addLayout(text, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(40);
    column->addLayout(head);
    column->addWidget(panekit::SpacedToggle::bound(texts::automaticallyDownloadPDFs(), defaults,
                                                   keys::autoDownload(), true, this));
    column->addStretch(1);
}

} // namespace settingspanes
