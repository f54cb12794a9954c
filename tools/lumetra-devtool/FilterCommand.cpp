/*
 * Applies the papers table's filter to a library file from the command line and prints the
 * resulting predicate, the count and the first titles. Options are parsed and checked in full
 * before the library is opened, so a wrong name or number costs no file access. The choices are
 * then fed to a real LibraryArrayController, and the output is read back from it. The two name
 * tables serve parsing, validation and the usage text alike, so a new entry shows up in all three.
 */
#include "Command.h"

#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/window/LibraryArrayController.h"
#include "storagekit/ContextHelpers.h"

#include <QFileInfo>
#include <QTextStream>

#include <functional>

namespace {

using app::LibraryArrayController;
using app::SearchPredicates;
using app::SearchScope;

// The names that --scope accepts. Without the option, run uses the title scope.
const QList<std::pair<QString, SearchScope>>& scopes() {
    static const QList<std::pair<QString, SearchScope>> all = {
        {"title", SearchScope::title},       {"authors", SearchScope::authors},
        {"journal", SearchScope::journal},   {"abstract", SearchScope::abstract},
        {"notes", SearchScope::notes},       {"any", SearchScope::any},
        {"untagged", SearchScope::untagged},
    };
    return all;
}

// The Filter menu's entries: the toggles where the menu has one, the plain flags otherwise.
const QList<std::pair<QString, std::function<void(LibraryArrayController&)>>>& flags() {
    // Makes an action that copies the controller's current predicates, turns on one field and sets
    // the copy back, so that flags applied earlier stay on.
    const auto set = [](bool SearchPredicates::*field) {
        return [field](LibraryArrayController& controller) {
            SearchPredicates predicates = controller.predicates();
            predicates.*field = true;
            controller.setPredicates(predicates);
        };
    };
    static const QList<std::pair<QString, std::function<void(LibraryArrayController&)>>> all = {
        {"read", &LibraryArrayController::toggleReadFilter},
        {"unread", &LibraryArrayController::toggleUnreadFilter},
        {"has-pdf", &LibraryArrayController::toggleHasPDFFilter},
        {"multiple-pdfs", &LibraryArrayController::toggleMultiplePDFsFilter},
        {"no-pdf", &LibraryArrayController::toggleNoPDFFilter},
        {"has-notes", &LibraryArrayController::toggleHasNotesFilter},
        {"no-notes", &LibraryArrayController::toggleNoNotesFilter},
        {"priority-read", set(&SearchPredicates::priorityRead)},
        {"read-this-year", set(&SearchPredicates::readThisYear)},
        {"forum-link", set(&SearchPredicates::hasS4MELink)},
        {"no-journal", set(&SearchPredicates::hasNoJournal)},
        {"preprint", set(&SearchPredicates::isPreprint)},
        {"open-access", set(&SearchPredicates::isOpenAccess)},
        {"untagged", set(&SearchPredicates::isUntagged)},
        {"no-pubmed-id", set(&SearchPredicates::hasNoPubMedID)},
        {"no-pmc-id", set(&SearchPredicates::hasNoPMCID)},
    };
    return all;
}

// Takes either table, as it needs only pairs whose first part is the name, and keeps the table's
// order.
QStringList names(const auto& table) {
    QStringList found;
    for (const auto& entry : table)
        found << entry.first;
    return found;
}

// Returns exit code 2, so callers can return its result directly. An empty problem prints the
// usage text alone.
int usage(QTextStream& err, const QString& problem) {
    if (!problem.isEmpty()) err << problem << '\n';
    err << "usage: lumetra-devtool filter FILE [--scope S] [--search T] [--flag F]... "
           "[--rating N] [--tag L]...\n  scopes: "
        << names(scopes()).join(u' ') << "\n  flags: " << names(flags()).join(u' ') << '\n';
    return 2;
}

int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The file has to come first: a leading dash means an option stands in its place.
    if (arguments.isEmpty() || arguments[0].startsWith(u'-')) return usage(err, {});
    const QString path = arguments[0];
    SearchScope scope = SearchScope::title;
    std::optional<QString> search;
    QStringList flagNames;
    std::optional<int> rating;
    QStringList tagLabels;
    // Options come in pairs of name and value, hence the step of 2. For "FILE --flag read --tag"
    // the second round starts at index 3 of 4 arguments, finds no value and reports --tag. A value
    // may itself start with a dash, so "--rating -1" is read as a number.
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        if (i + 1 >= arguments.size())
            return usage(err, option + QStringLiteral(": needs a value"));
        const QString& value = arguments[i + 1];
        if (option == u"--scope") {
            const auto found =
                std::find_if(scopes().begin(), scopes().end(),
                             [&](const auto& entry) { return entry.first == value; });
            if (found == scopes().end())
                return usage(err, value + QStringLiteral(": no such scope"));
            scope = found->second;
        } else if (option == u"--search") {
            search = value;
        } else if (option == u"--flag") {
            if (!names(flags()).contains(value))
                return usage(err, value + QStringLiteral(": no such flag"));
            flagNames << value;
        } else if (option == u"--rating") {
            bool ok = false;
            const int level = value.toInt(&ok);
            // The accepted levels are those that fit a signed 16-bit integer.
            if (!ok || level < -32768 || level > 32767)
                return usage(err, value + QStringLiteral(": not a rating level"));
            rating = level;
        } else if (option == u"--tag") {
            tagLabels << value;
        } else {
            return usage(err, option + QStringLiteral(": unknown option"));
        }
    }
    if (!QFileInfo(path).isFile()) {
        err << path << ": no such file\n";
        return 1;
    }
    const auto context = storagekit::context(path, app::libraryModel(), true, true);
    if (!context) {
        err << path << ": cannot be opened as a library\n";
        return 1;
    }
    // Tags are switched on in memory only: the file is opened read-only.
    for (const QString& label : tagLabels) {
        app::Tag* tag = app::tag(*context, label);
        if (!tag) {
            err << label << ": no single tag has this label\n";
            return 1;
        }
        tag->setActive(true);
    }
    // The tags were made active above, ahead of updateTags, so that the controller finds them
    // already switched on.
    LibraryArrayController controller(context);
    controller.setSortDescriptors({platform::SortDescriptor(QStringLiteral("dateAdded"), false)});
    controller.updateTags();
    // The loop goes over the table, not over the names given, so each flag is applied at most once
    // and in table order. "--flag read --flag read" calls the toggle a single time, where a second
    // call could undo the first.
    for (const auto& [name, apply] : flags())
        if (flagNames.contains(name)) apply(controller);
    // The test is whether a rating was given, so a level of 0 is applied as well.
    if (rating) controller.setRatingFilter(*rating);
    controller.setSearchScope(scope);
    if (search) controller.search(search);
    const auto& filter = controller.filterPredicate();
    out << "predicate: " << (filter ? filter->predicateFormat() : QStringLiteral("(none)")) << '\n'
        << "count: " << controller.arrangedObjects().size() << '\n';
    // Only the titles are capped: with 250 matches the count line says 250 and ten titles follow,
    // with 3 matches all three are shown.
    const qsizetype shown = std::min<qsizetype>(10, controller.arrangedObjects().size());
    for (qsizetype i = 0; i < shown; ++i)
        out << "  "
            << controller.arrangedObjects()[i]
                   ->text(QStringLiteral("title"))
                   .value_or(QStringLiteral("(untitled)"))
            << '\n';
    return 0;
}

const devtool::Registration registration{
    "filter", "the papers table's filter over a library file: predicate, count, newest titles",
    run};

} // namespace
