#pragma once

#include "deskkit/Workspace.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace hostkit {

// Opens the settings of the program's browser extension for Chromium and Firefox in the user's
// default browser.
class BrowserExtensionSettings {
public:
    // Fixed text: the application's identifier and a suffix.
    static QString extensionIdentifier() {
        return QStringLiteral("org.lumetra.Lumetra.safari-extension");
    }
    // The browser's page of extensions: Firefox's add-ons page, else the Chromium one.
    static QUrl extensionsPage(const QString& browserIdentifier);

    // Opens the page through the desktop, and explains how to install the extension when that
    // fails. Logs the outcome.
    static void open();
    static void open(const deskkit::Workspace& workspace,
                     const std::function<void()>& showInstallHelp);
};

} // namespace hostkit
