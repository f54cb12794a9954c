#pragma once

namespace advancedfind {

// The kinds of searchable fields. Boolean fields compare a stored flag; booleanExact fields are
// yes/no questions (has a PDF, has notes) whose predicate the application builds itself.
enum class FieldType { Text, Tag, Boolean, BooleanExact, Numeric, Date };

} // namespace advancedfind
