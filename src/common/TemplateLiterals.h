#pragma once

#include <QString>
#include <QStringList>

// The default texts of the copy commands and the per-paper templates of the notes pages.
// Their {{NAME}} macros are filled in by the template expander.
namespace common::templates {

// Default of "Copy_Template".
const QString& defaultClipboardTemplate();
// Default of "Copy_Alternate_Template".
const QString& alternateClipboardTemplate();
// A paper copied as Markdown with its notes.
const QString& markdownForClipboard();
// A paper's section of a notes page whose title links back into the application.
const QString& markdownForNotesInternal();
// A paper's section of a notes page meant for use elsewhere.
const QString& markdownForNotesExternal();
// The macros the clipboard settings offer, in the order their grid fills column by column; the
// tenth cell is empty.
const QStringList& settingsMacroCells();

} // namespace common::templates
