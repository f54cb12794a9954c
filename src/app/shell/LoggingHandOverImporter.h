#pragma once

#include "app/shell/HandOverImporter.h"

namespace app {

// Stands in until the reference import takes hand-over links: it logs each link and imports
// nothing. Stale captures are removed all the same, so the folder does not grow meanwhile.
class LoggingHandOverImporter : public HandOverImporter {
public:
    void handleSafariImport(const QList<QUrl>& links) override;
    void purgeStaleSafariCaptures(int maxAgeSeconds) override;
};

} // namespace app
