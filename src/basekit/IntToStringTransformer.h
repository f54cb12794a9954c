#pragma once

#include "platform/text/ValueTransformer.h"

namespace basekit {

// An integer (or a number holding an exact integer) shown as its decimal text. One way only.
class IntToStringTransformer : public platform::ValueTransformer {
public:
    // The registration name, the class name.
    static const QString& name();

    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override;
};

} // namespace basekit
