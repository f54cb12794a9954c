/*
 * Maps application names to identifiers for everything the workspace lists for PDF files.
 * Applications without a name are left out.
 */
#include "hostkit/PDFHandlers.h"

#include <algorithm>

namespace hostkit {

const PDFHandlers& PDFHandlers::shared() {
    // Built on the first call and kept until exit, so applications installed later do not appear.
    static const PDFHandlers handlers(deskkit::Workspace::shared());
    return handlers;
}

PDFHandlers::PDFHandlers(const deskkit::Workspace& workspace) {
    for (const QString& identifier : workspace.identifiersFor(QStringLiteral("application/pdf")))
        if (const auto name = workspace.applications().name(identifier))
            dict_.insert(*name, identifier); // a later application of the same name wins
}

QStringList PDFHandlers::arrayOfNames() const {
    QStringList names = dict_.keys();
    // Names differing only in case compare equal and keep the map's order: "Viewer" before
    // "viewer".
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return names;
}

std::optional<QString> PDFHandlers::identifier(const QString& name) const {
    const auto it = dict_.constFind(name);
    if (it == dict_.cend()) return std::nullopt;
    return *it;
}

} // namespace hostkit
