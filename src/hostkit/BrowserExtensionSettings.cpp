/*
 * Finds the default browser, starts it with the address of its own extensions page, and falls back
 * to instructions when either step fails. The helper reports failure as a text, which the public
 * method logs before it shows the help.
 */
#include "hostkit/BrowserExtensionSettings.h"

#include "basekit/Loggers.h"
#include "deskkit/Alerts.h"

#include <optional>

namespace hostkit {

namespace {

// Nothing when the page opened, else what went wrong.
std::optional<QString> openExtensionsPage(const deskkit::Workspace& workspace) {
    // The handler for https links stands for the default browser.
    const auto browser =
        workspace.applications().defaultIdentifierFor(QStringLiteral("x-scheme-handler/https"));
    if (!browser) return QStringLiteral("No default web browser is set.");
    // The browser is started by its identifier because the page address is internal to it, and the
    // same identifier picks that address, so the two fit together.
    if (!workspace.applications().launch(*browser,
                                         {BrowserExtensionSettings::extensionsPage(*browser)}))
        return QStringLiteral("The web browser %1 could not be started.").arg(*browser);
    return std::nullopt;
}

void showInstallInstructions() {
    deskkit::showModalInfoAlert(
        QStringLiteral("Unable to open the browser extension's settings"),
        QStringLiteral("Install the Lumetra extension in Chromium or Firefox: open the browser's "
                       "extensions page (chrome://extensions or about:addons), add the Lumetra "
                       "extension, then open its settings there."));
}

} // namespace

QUrl BrowserExtensionSettings::extensionsPage(const QString& browserIdentifier) {
    // A match anywhere in the identifier is enough, in any case: "org.mozilla.firefox.desktop"
    // gives about:addons. Every other browser gets the Chromium address.
    if (browserIdentifier.contains(QStringLiteral("firefox"), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("about:addons"));
    return QUrl(QStringLiteral("chrome://extensions/"));
}

void BrowserExtensionSettings::open() {
    open(deskkit::Workspace::shared(), showInstallInstructions);
}

void BrowserExtensionSettings::open(const deskkit::Workspace& workspace,
                                    const std::function<void()>& showInstallHelp) {
    // The help runs on failure only and is called without a check, so the caller must pass a
    // callable function.
    if (const auto error = openExtensionsPage(workspace)) {
        basekit::log::startup().error("Error opening Safari settings: " +
                                      platform::quotedForLog(*error, platform::logQuoteLength));
        showInstallHelp();
        return;
    }
    basekit::log::ui().log("Opened Safari settings");
}

} // namespace hostkit
