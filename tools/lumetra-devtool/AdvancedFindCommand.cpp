/*
 * Runs a saved rule set against a library file and prints what the search finds. The rules file is
 * decoded first, then the library is opened, and the favourite's compound rule is turned into a
 * store predicate through the adapter. That predicate is printed before the fetch starts, so it
 * can still be seen when the fetch fails. The exit code is 2 for wrong usage, 1 for unusable input
 * or a failed fetch, and 0 otherwise.
 */
#include "Command.h"

#include "app/find/AdvancedFindFavoritesStore.h"
#include "app/find/LumetraAdvancedFindPredicateAdapter.h"
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"

#include "common/FindTexts.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// RULES.json holds one favourite as the settings store it, or a stored list (its first).
std::optional<app::AdvancedFindFavorite> readFavorite(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll().trimmed();
    // The decoder is given an array in both cases, so a lone favourite {…} is wrapped to [{…}]
    // first. An empty file becomes [], which holds no favourite and ends as nullopt below.
    const auto list =
        app::AdvancedFindFavoritesStore::decoded(data.startsWith('[') ? data : '[' + data + ']');
    if (!list || list->isEmpty()) return std::nullopt;
    return list->first();
}

int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "usage: lumetra-devtool advanced-find FILE.sqlite RULES.json\n";
        return 2;
    }
    const std::optional<app::AdvancedFindFavorite> favorite = readFavorite(arguments[1]);
    if (!favorite) {
        err << arguments[1] << ": not a saved rule set\n";
        return 1;
    }
    if (!QFileInfo(arguments[0]).isFile()) {
        err << arguments[0] << ": no such file\n";
        return 1;
    }
    const auto context = storagekit::context(arguments[0], app::libraryModel(), true, true);
    if (!context) {
        err << arguments[0] << ": cannot be opened as a library\n";
        return 1;
    }
    const auto predicate =
        favorite->compoundRule().predicate(app::LumetraAdvancedFindPredicateAdapter());
    // Rules that give no predicate are an answer, not a failure: the text goes to stdout and the
    // exit code is 0.
    if (!predicate) {
        out << common::texts::noValidRules() << '\n';
        return 0;
    }
    out << "predicate: " << predicate->predicateFormat() << '\n';
    try {
        // As the window fetches before a header is clicked: newest added first.
        const QList<platform::ManagedObject*> found = context->fetch(
            platform::FetchRequest(app::Paper::entityName(), *predicate,
                                   {platform::SortDescriptor(QStringLiteral("dateAdded"), false)}));
        out << common::texts::papersFound(found.size()) << '\n';
        for (const platform::ManagedObject* paper : found)
            out << "  " << paper->text(QStringLiteral("title")).value_or(QString()) << '\n';
    } catch (const platform::StoreError& error) {
        // The short notice goes to stdout, where the count would have been, and the store's own
        // message goes to stderr.
        out << common::texts::searchFailed() << '\n';
        err << common::texts::advancedFindFetchFailed().text() << error.message() << '\n';
        return 1;
    }
    return 0;
}

const devtool::Registration registration{
    "advanced-find",
    "run a saved Advanced Find rule set over a library file: predicate, count line, titles", run};

} // namespace
