#pragma once

#include <QList>

#include <optional>

// Whether all, none or some of a list of papers are read: the menus' on, off and mixed.
namespace app {

class Paper;

// true: all, false: none, nothing: mixed.
using TriState = std::optional<bool>;

// The selected papers against the whole list; an empty list is none, not mixed.
TriState triState(const QList<Paper*>& selected, const QList<Paper*>& all);
TriState readState(const QList<Paper*>& papers);
// A paper without further data counts as not marked.
TriState priorityReadState(const QList<Paper*>& papers);

} // namespace app
