#pragma once

#include <QString>

// Texts the library shows for tags: the papers table's tag column and the tag sidebar.
namespace common::texts {

const QString& untagged();        // "Untagged": a paper without tags
const QString& allTagsActive();   // "✓": every tag of the paper is a filter in force
const QString& tagSeparator();    // " | " between a paper's tag labels
const QString& activeTagPrefix(); // "✓ " before an active tag's label

} // namespace common::texts
