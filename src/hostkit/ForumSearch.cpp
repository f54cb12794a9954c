/*
 * Builds the two forum searches and hands them to the workspace to open. For the text sleep study,
 * Google gets the site: limit, a space and the words; the forum gets "sleep study" in quotes.
 */
#include "hostkit/ForumSearch.h"

namespace hostkit {

QString forumHost() {
    return QStringLiteral("www.s4me.info");
}

QUrl s4meGoogleSearchUrl(const QString& text) {
    return deskkit::searchUrl(QStringLiteral("www.google.com"),
                              QStringLiteral("site:") + forumHost() + u' ' + text);
}

QUrl s4meSearchUrl(const QString& text) {
    return deskkit::searchUrl(forumHost(), u'"' + text + u'"');
}

void searchS4MEInGoogle(const deskkit::Workspace& workspace, const QString& text) {
    workspace.open(s4meGoogleSearchUrl(text));
}

void searchInS4ME(const deskkit::Workspace& workspace, const QString& text) {
    workspace.open(s4meSearchUrl(text));
}

} // namespace hostkit
