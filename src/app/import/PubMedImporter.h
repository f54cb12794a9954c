#pragma once

#include <QString>

#include <memory>

namespace platform {
class ManagedObjectContext;
}

namespace app {

// Fills in missing identifiers, journals and dates from NCBI's PMC-ids CSV file: every paper
// whose DOI is in the file and that lacks a PubMed ID, a PMC ID, a date or a journal gets them
// from its line. A dry run changes nothing but puts the papers it would change in the tag
// "🟢 Will Update"; every run first removes that tag. A PubMed ID is taken only as digits and a
// PMC ID only as "PMC" and digits (a dozen at most); a file without one line of the file's form
// fails the run.
//
// The file is read in large blocks and split in place; only the records that can still change
// are loaded, once, into one table keyed by the DOI's bytes, so a line costs one lookup.
class PubMedImporter {
public:
    // The run's changes go up into the context (the view context in the application).
    PubMedImporter(QString csvPath, std::shared_ptr<platform::ManagedObjectContext> context);

    // Blocks the calling thread, which should not be the context's. Throws what a fetch, the
    // file or the final save throws; then nothing is saved.
    void run(bool dryRun);

private:
    QString csvPath_;
    std::shared_ptr<platform::ManagedObjectContext> context_;
};

} // namespace app
