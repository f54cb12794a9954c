#pragma once

#include <QStringList>

namespace app {

class Paper;

// Makes the paper a member of exactly the tags the labels name (labels match exactly, case
// included). A new label joins the first tag by key that carries it, or a new tag; a removed
// label leaves every tag of that label the paper carries. Tag counts are invalidated and
// "Tag_Updated" posted, unless nothing changed. Tags left without papers stay. Nothing is saved.
void updateTags(Paper& paper, const QStringList& labels);

} // namespace app
