/*
 * Turns one library file into the HTML of its notes page on standard output. The arguments settle
 * on a file and perhaps a tag label, the label picks the papers, and the page renders them before
 * its HTML is read back. Bad usage returns 2, an unreadable library or unknown tag 1.
 */
#include "Command.h"

#include "app/detail/NotesPage.h"
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "platform/desktop/WebView.h"

#include "storagekit/ContextHelpers.h"

#include <QTextStream>

namespace {

// Prints the notes page of a library file: the papers of a tag rated 3 or more, or every paper.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList rest = arguments;
    std::optional<QString> label;
    if (const qsizetype at = rest.indexOf(QStringLiteral("--tag")); at >= 0) {
        // A trailing --tag has no label, so the list is emptied to fail the size check below and
        // print the usage.
        if (at + 1 >= rest.size())
            rest.clear();
        else {
            label = rest.at(at + 1);
            rest.remove(at, 2);
        }
    }
    if (rest.size() != 1) {
        err << "usage: lumetra-devtool notes FILE.sqlite [--tag LABEL]\n";
        return 2;
    }
    const auto context = storagekit::context(rest[0], app::libraryModel(), true, true);
    if (!context) {
        err << rest[0] << ": not a library file\n";
        return 1;
    }
    // Stays null when no label was given, and the page is then handed a null tag together with
    // every paper.
    app::Tag* tag = nullptr;
    QList<app::Paper*> papers;
    if (label) {
        tag = app::tag(*context, *label);
        if (!tag) {
            err << "no tag labelled " << *label << '\n';
            return 1;
        }
        papers = tag->papersRatedThreeOrMore();
    } else {
        for (platform::ManagedObject* object :
             storagekit::arrayOfObjects(*context, app::Paper::entityName()))
            papers << static_cast<app::Paper*>(object);
    }
    app::NotesPage page;
    page.setTag(tag);
    page.setPapers(papers);
    page.renderNotes();
    out << page.webView().pageHTML() << '\n';
    return 0;
}

const devtool::Registration registration{
    "notes", "print the notes page of a library file's papers, or of one tag's", run};

} // namespace
