#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <memory>

// Realistic synthetic papers for benchmarks and developer tools, written by key so that it
// fills any model with the library's entity and attribute names (the store's own bench model
// or the application's).
namespace benchsupport {

class Generator {
public:
    explicit Generator(unsigned seed);
    // Inserts one paper with its supplementary record (the one the model's insert made, when it
    // makes one), 0–3 PDF records and 0–4 of the tags, added on a day of the last ten years.
    platform::ManagedObject* insertPaper(platform::ManagedObjectContext& context,
                                         const QList<platform::ManagedObject*>& tags);
    // Inserts `count` tags with distinct labels of one to three words, as a library grows them.
    QList<platform::ManagedObject*> insertTags(platform::ManagedObjectContext& context, int count);
    QString word();
    // `tagCount` tags, then `papers` papers among them, saved.
    QList<platform::ManagedObject*> insertLibrary(platform::ManagedObjectContext& context,
                                                  int papers, int tagCount);
    // A word of the same vocabulary with exactly `letters` letters (2 to 12), for searches that
    // must find something.
    QString word(int letters);

private:
    int between(int low, int high);
    QString sentence(int characters);
    QString name();
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace benchsupport
