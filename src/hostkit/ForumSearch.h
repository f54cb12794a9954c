#pragma once

#include "deskkit/Workspace.h"

#include <QString>
#include <QUrl>

// Searches of the S4ME patient forum, shown in the browser.
namespace hostkit {

QString forumHost();
// The web search engine, limited to the forum's pages.
QUrl s4meGoogleSearchUrl(const QString& text);
// The forum's own search for the text as one phrase.
QUrl s4meSearchUrl(const QString& text);

void searchS4MEInGoogle(const deskkit::Workspace& workspace, const QString& text);
void searchInS4ME(const deskkit::Workspace& workspace, const QString& text);

} // namespace hostkit
