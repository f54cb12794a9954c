#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

// Turns a bound value into the value a view shows, and optionally back. An invalid QVariant
// stands for "nothing" in both directions. Transformers are registered once by name, and
// bindings look them up by that name.
class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;

    virtual QMetaType transformedValueClass() const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant transformedValue(const QVariant& value) const = 0;
    // Nothing unless the transformer allows the reverse direction.
    virtual QVariant reverseTransformedValue(const QVariant&) const { return {}; }

    // Registering a name again replaces the earlier transformer under it.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer,
                                    const QString& name);
    static std::shared_ptr<const ValueTransformer> valueTransformer(const QString& name);
    // In the order of first registration.
    static QStringList valueTransformerNames();
};

} // namespace platform
