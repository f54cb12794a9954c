#pragma once

#include "advancedfind/FieldType.h"

#include <QString>

namespace advancedfind {

// One searchable field as the application describes it; the rule model knows no entities.
class FieldDescriptor {
public:
    virtual ~FieldDescriptor() = default;
    // Stable: what a saved rule stores.
    virtual QString fieldID() const = 0;
    virtual QString displayName() const = 0;
    virtual FieldType fieldType() const = 0;
    // The attribute or relationship on the searched entity.
    virtual QString keyPath() const = 0;
};

} // namespace advancedfind
