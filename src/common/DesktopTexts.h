#pragma once

#include <QString>

// The user-visible texts of the about box, the first-launch storage chooser and the buttons
// every window shares. Each text is made once, on first use.
namespace common::texts {

// Buttons.
const QString& cancel(); // "Cancel"

// About box.
const QString& aboutMainDescription();      // "Store and organise biomedical papers"
const QString& aboutSecondaryDescription(); // two bulleted lines
const QString& userGuide();                 // "User Guide"
const QString& poweredBy();                 // "Powered by"
const QString& buildPrefix();               // "Build "
const QString& fallbackApplicationName();   // "App": the bundle names no application

// First-launch storage chooser.
const QString& setupWindowTitle();           // "Setup"
const QString& storageQuestion();            // "Where would you like to store your PDFs?"
const QString& documentsFolderTitle();       // "Documents Folder"
const QString& documentsFolderExplanation(); // where the PDFs go
const QString& customLocationTitle();        // "Custom Location…"
const QString& customLocationExplanation();  // alternative syncing note

// Failures to hand something to the desktop.
const QString& unableToOpenWebPage();  // "Unable to Open Web Page"
const QString& noBrowserFor();         // "No web browser could show %1. …"
const QString& unableToComposeEmail(); // "Unable to Compose E-mail"
const QString& noMailProgram();        // "No e-mail program could be started. …"
const QString& unableToOpenFile();     // "Unable to Open File"
const QString& noApplicationFor();     // "No application could open “%1”. …"
const QString& noPDFViewerFor();       // "No PDF viewer could open “%1”. …"
const QString& pdfFileMissing();       // "The PDF file of “%1” is missing. …"

} // namespace common::texts
