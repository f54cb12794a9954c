#pragma once

#include "platform/text/ValueTransformer.h"

namespace basekit {

// A URL shown as its text, and text read back as a URL.
class URLtoStringTransformer : public platform::ValueTransformer {
public:
    // The registration name, the class name.
    static const QString& name();

    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    // Nothing for an empty text, a text that is no URL, or a value that is not text.
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

} // namespace basekit
