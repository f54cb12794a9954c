#include "common/SettingsKeys.h"

namespace common::settings {

const QString& pdfLocation() {
    static const QString key = QStringLiteral("PDF_Location");
    return key;
}

const QString& purgeOrphansInBackground() {
    static const QString key = QStringLiteral("Purge_Orphans_In_Background");
    return key;
}

} // namespace common::settings
