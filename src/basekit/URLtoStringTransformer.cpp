/*
 * Converts between QUrl values and their percent-encoded text; input of another type gives an
 * invalid QVariant in both directions.
 */
#include "basekit/URLtoStringTransformer.h"

#include <QUrl>

namespace basekit {

const QString& URLtoStringTransformer::name() {
    static const QString text = QStringLiteral("URLtoStringTransformer");
    return text;
}

QVariant URLtoStringTransformer::transformedValue(const QVariant& value) const {
    if (value.typeId() != QMetaType::QUrl) return {};
    return value.toUrl().toString(QUrl::FullyEncoded);
}

// Strict mode makes malformed text an invalid QUrl, which becomes the same empty answer as wrong
// input.
QVariant URLtoStringTransformer::reverseTransformedValue(const QVariant& value) const {
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) return {};
    const QUrl url(value.toString(), QUrl::StrictMode);
    return url.isValid() ? QVariant(url) : QVariant();
}

} // namespace basekit
