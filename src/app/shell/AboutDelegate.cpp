/*
 * Answers the about box's questions with shared texts, a fixed list of libraries and the location
 * of the user guide.
 */
#include "app/shell/AboutDelegate.h"

#include "common/DesktopTexts.h"
#include "hostkit/BrowserRequests.h"

namespace app {

QString AboutDelegate::mainDescription() const {
    return common::texts::aboutMainDescription();
}

std::optional<QString> AboutDelegate::secondaryDescription() const {
    return common::texts::aboutSecondaryDescription();
}

// What the installed program links, and nothing that only builds or tests it.
std::optional<QStringList> AboutDelegate::thirdParties() const {
    // Each entry is a Markdown link, with the name in brackets and the address after it; new
    // entries need the same form.
    return QStringList{
        QStringLiteral("[Qt](https://www.qt.io)"),
        QStringLiteral("[ICU](https://icu.unicode.org)"),
        QStringLiteral("[SQLite](https://sqlite.org)"),
        QStringLiteral("[gumbo](https://github.com/google/gumbo-parser)"),
        QStringLiteral("[md4c](https://github.com/mity/md4c)"),
        QStringLiteral("[poppler](https://poppler.freedesktop.org)"),
        QStringLiteral("[GLib/GIO](https://gitlab.gnome.org/GNOME/glib)"),
    };
}

std::optional<QUrl> AboutDelegate::userGuideURL() const {
    // The namespace is required: unqualified, the name would find this method and call it without
    // end.
    return hostkit::userGuideURL();
}

} // namespace app
