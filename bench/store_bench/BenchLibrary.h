#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <memory>

// The library's shape for the benchmark: the five entities with the attributes and
// relationships the application uses, and a generator of realistic synthetic papers.
namespace storebench {

std::shared_ptr<const platform::ManagedObjectModel> model();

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

} // namespace storebench
