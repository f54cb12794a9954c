#pragma once

#include <QString>

// Settings keys read by the library stack.
namespace common::settings {

const QString& pdfLocation();              // "PDF_Location": where the PDFs folder lies
const QString& purgeOrphansInBackground(); // "Purge_Orphans_In_Background"

} // namespace common::settings
