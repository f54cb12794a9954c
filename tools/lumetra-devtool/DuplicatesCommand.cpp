/*
 * Runs duplicate detection over a library file, saves the outcome and prints the papers that carry
 * the duplicates tag. Detection works in a child context, while the save and the later reading of
 * the tag use the parent. The listing therefore comes after the save and shows the parent's state.
 */
#include "Command.h"
#include "OpenLibrary.h"

#include "app/import/DuplicateDetector.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "platform/store/StoreError.h"

#include <QTextStream>

namespace {

// Rebuilds the duplicates tag of a library file, saves it and lists the tagged papers by key.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 2 || arguments[0] != u"--library") {
        err << "usage: lumetra-devtool duplicates --library FILE\n";
        return 2;
    }
    const auto context = devtool::openLibraryForWriting(arguments[1], err);
    if (!context) return 1;
    const auto child = context->newChildContext();
    bool found = false;
    try {
        // The call waits for the block, so found is set before it is read below.
        child->performAndWait([&] { found = app::detectAllDuplicates(*child); });
        context->save();
    } catch (const app::DuplicateDetectorError&) {
        err << "Duplicate detection failed\n";
        return 1;
    } catch (const platform::StoreError& error) {
        err << arguments[1] << ": " << error.message() << '\n';
        return 1;
    }
    app::Tag* tag = found ? app::duplicatesTag(*context) : nullptr;
    if (!tag) {
        out << "No Duplicates Found\n";
        return 0;
    }
    QList<app::Paper*> papers = tag->paperSet();
    // The sort key is DOI, PubMed ID and URL joined by tabs, with an empty part for a missing
    // value. Papers with the same DOI come out next to each other, and those without a DOI come
    // first. The key is also printed after each title.
    auto key = [](const app::Paper* paper) {
        const app::Supplementary* data = paper->supplementaryData();
        return (data ? data->doi().value_or(QString()) : QString()) + u'\t' +
               (data ? data->pubMedID().value_or(QString()) : QString()) + u'\t' +
               (paper->url() ? paper->url()->toString() : QString());
    };
    std::sort(papers.begin(), papers.end(),
              [&](const app::Paper* a, const app::Paper* b) { return key(a) < key(b); });
    for (const app::Paper* paper : papers)
        out << paper->title().value_or(QStringLiteral("(untitled)")) << '\t' << key(paper) << '\n';
    out << "tagged: " << papers.size() << '\n';
    return 0;
}

const devtool::Registration registration{
    "duplicates", "rebuild the duplicates tag of a library file and list its papers", run};

} // namespace
