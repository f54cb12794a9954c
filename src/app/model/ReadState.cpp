/*
 * Derives the menu states by filtering a copy of the papers and letting triState compare it with
 * the whole list.
 */
#include "app/model/ReadState.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

namespace app {

// Only the sizes are compared, so selected must be a subset of all: of 3 papers, 3 give true, 0
// false and 2 mixed.
TriState triState(const QList<Paper*>& selected, const QList<Paper*>& all) {
    if (all.isEmpty() || selected.isEmpty()) return false;
    if (selected.size() == all.size()) return true;
    return std::nullopt;
}

TriState readState(const QList<Paper*>& papers) {
    QList<Paper*> read = papers;
    read.removeIf([](const Paper* paper) { return !paper->read(); });
    return triState(read, papers);
}

TriState priorityReadState(const QList<Paper*>& papers) {
    QList<Paper*> marked = papers;
    marked.removeIf([](const Paper* paper) {
        const Supplementary* data = paper->supplementaryData();
        return !data || !data->priorityRead();
    });
    return triState(marked, papers);
}

} // namespace app
