/*
 * Holds the built-in templates for copied papers and notes pages, and the list of macros offered
 * in the clipboard settings. Nothing is expanded here: the {{NAME}} marks are still in the
 * returned text. The references lead to shared constants, so filling in a template has to happen
 * on a copy.
 */
#include "common/TemplateLiterals.h"

namespace common::templates {

#define LUMETRA_TEMPLATE(member, text)                                                             \
    const QString& member() {                                                                      \
        static const QString value = QStringLiteral(text);                                         \
        return value;                                                                              \
    }

// Adjacent literals join into one string and only \n starts a new line, so the space after
// ({{YEAR}}) in markdownForNotesInternal is what parts the year from the rating.
LUMETRA_TEMPLATE(defaultClipboardTemplate, "{{TITLE}} ({{YEAR}})\n{{URL}}")
LUMETRA_TEMPLATE(
    alternateClipboardTemplate,
    "{{TITLE}} ({{YEAR}})\n{{ABBREVIATED_AUTHORS}}\n{{JOURNAL}}\n{{URL}}\n\n{{ABSTRACT}}")
LUMETRA_TEMPLATE(markdownForClipboard, "[{{TITLE}}]({{URL}}) ({{YEAR}})\n\n{{NOTES}}")
LUMETRA_TEMPLATE(markdownForNotesInternal, "# [{{TITLE}}]({{INTERNAL_URL}}) ({{YEAR}}) "
                                           "{{RATING}}\n##### {{NOTES_TAG_LIST}}\n"
                                           "{{NOTES_ABSTRACT}}\n{{NOTES}}")
LUMETRA_TEMPLATE(markdownForNotesExternal, "# [{{TITLE}}]({{URL}}) ({{YEAR}})\n{{NOTES}}")

#undef LUMETRA_TEMPLATE

const QStringList& settingsMacroCells() {
    // Position matters: the empty tenth entry keeps {{OPEN_ACCESS}} at index 10, and without it
    // every later macro would move up one cell. {{INTERNAL_URL}}, {{NOTES_TAG_LIST}} and
    // {{NOTES_ABSTRACT}} occur in a template above but are not offered here.
    static const QStringList cells{
        QStringLiteral("{{TITLE}}"),
        QStringLiteral("{{JOURNAL}}"),
        QStringLiteral("{{YEAR}}"),
        QStringLiteral("{{AUTHORS}}"),
        QStringLiteral("{{ABBREVIATED_AUTHORS}}"),
        QStringLiteral("{{DOI}}"),
        QStringLiteral("{{ABSTRACT}}"),
        QStringLiteral("{{NOTES}}"),
        QStringLiteral("{{HASH_TAGS}}"),
        QString(),
        QStringLiteral("{{OPEN_ACCESS}}"),
        QStringLiteral("{{PREPRINT}}"),
        QStringLiteral("{{RATING}}"),
        QStringLiteral("{{DATE_ADDED}}"),
        QStringLiteral("{{DATE_READ}}"),
        QStringLiteral("{{URL}}"),
        QStringLiteral("{{DOI_URL}}"),
        QStringLiteral("{{PDF_URL}}"),
        QStringLiteral("{{PMC_URL}}"),
        QStringLiteral("{{CITED_BY_URL}}"),
    };
    return cells;
}

} // namespace common::templates
