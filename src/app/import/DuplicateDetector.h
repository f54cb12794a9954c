#pragma once

#include <QList>

#include <stdexcept>

namespace platform {
class ManagedObjectContext;
}

// Duplicate detection: every paper that shares a DOI (one the invalid-DOI rule accepts), a
// non-empty PubMed ID or an article address with another paper goes into the one duplicates
// tag. Keys compare exactly, letter case included. Nothing is merged or deleted.
//
// Each call works in a private child context of the view context that the caller makes for it;
// the context's save pushes the result into the view context. The checks, rebuilds and
// clean-ups of the process run one at a time (each body with its save), so two checks started
// together see each other's tag and never make two. When several tags carry the label anyway,
// the oldest one is the duplicates tag; a rebuild deletes them all first.
namespace app {

class Paper;
class Tag;

class DuplicateDetectorError : public std::runtime_error {
public:
    enum class Code { Failed }; // the context could not be saved
    explicit DuplicateDetectorError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// Checks one paper against the library by its three keys. Logs and takes the paper's ID on the
// caller's thread and returns; the rest runs on the context's queue, untags the paper, tags
// each group of two or more, saves and posts "Tag_Toggled".
void detectDuplicates(const Paper& paper, platform::ManagedObjectContext& context);

// Rebuilds the tag over the whole library and saves: true when a duplicates tag exists
// afterwards. Call it on the context's queue. Throws DuplicateDetectorError when the save fails,
// and StoreError, saving nothing, when part of the library could not be read (the tag would be
// short). A check or clean-up of one paper stops the same way, logged.
bool detectAllDuplicates(platform::ManagedObjectContext& context);

// Before the papers are deleted: when exactly one tagged paper would be left alone in the tag,
// it loses the mark. Takes the IDs on the caller's thread; the rest runs on the context's queue.
void cleanUpDuplicates(const QList<Paper*>& removed, platform::ManagedObjectContext& context);

// The duplicates tag in the context: the oldest tag with the label; nothing when none has it.
Tag* duplicatesTag(platform::ManagedObjectContext& context);

} // namespace app
