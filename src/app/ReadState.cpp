/*
 * Sums up a per-paper flag over a list as all, none or mixed: both list functions count the papers
 * that carry the flag and let triState turn that count into the answer.
 */
#include "app/ReadState.h"

#include "app/Paper.h"
#include "app/Supplementary.h"

#include <algorithm>

namespace app {

TriState triState(qsizetype selected, qsizetype all) {
    // An empty list gives false here, before the equality test could take 0 of 0 for all; 2 of 5
    // gives nullopt.
    if (all == 0 || selected == 0) return false;
    if (selected == all) return true;
    return std::nullopt;
}

TriState readState(const QList<Paper*>& papers) {
    const auto read = std::count_if(papers.begin(), papers.end(),
                                    [](const Paper* paper) { return paper->read(); });
    return triState(read, papers.size());
}

TriState priorityReadState(const QList<Paper*>& papers) {
    const auto marked = std::count_if(papers.begin(), papers.end(), [](const Paper* paper) {
        const Supplementary* data = paper->supplementaryData();
        return data && data->priorityRead();
    });
    return triState(marked, papers.size());
}

} // namespace app
