#include "basekit/IntToStringTransformer.h"

#include <cmath>

namespace basekit {

const QString& IntToStringTransformer::name() {
    static const QString text = QStringLiteral("IntToStringTransformer");
    return text;
}

QVariant IntToStringTransformer::transformedValue(const QVariant& value) const {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Only a value that converts exactly: 3.0 but not 3.5, and nothing beyond 64 bits.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -0x1p63 &&
            number < 0x1p63)
            return QString::number(static_cast<qint64>(number));
        return {};
    }
    default:
        return {};
    }
}

} // namespace basekit
