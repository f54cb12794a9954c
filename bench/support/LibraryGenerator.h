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
    // Inserts one paper with its supplementary record, 0–3 PDF records and a few of the tags.
    platform::ManagedObject* insertPaper(platform::ManagedObjectContext& context,
                                         const QList<platform::ManagedObject*>& tags);
    QString word();

private:
    int between(int low, int high);
    QString sentence(int characters);
    QString name();
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace benchsupport
