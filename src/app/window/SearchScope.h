#pragma once

#include <optional>

namespace app {

// The field a search of the papers table fills; the value is also the tag of the scope's item
// in the search field's menu.
enum class SearchScope {
    title = 0,
    authors = 1,
    journal = 2,
    abstract = 3,
    notes = 4,
    any = 5,
    untagged = 6,
};

// The scope of a menu tag; nothing for any other number.
inline std::optional<SearchScope> searchScope(int rawValue) {
    if (rawValue < int(SearchScope::title) || rawValue > int(SearchScope::untagged))
        return std::nullopt;
    return SearchScope(rawValue);
}

} // namespace app
