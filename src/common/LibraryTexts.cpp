#include "common/LibraryTexts.h"

namespace common::texts {

const QString& untagged() {
    static const QString text = QStringLiteral("Untagged");
    return text;
}

const QString& allTagsActive() {
    static const QString text = QStringLiteral("\u2713");
    return text;
}

const QString& tagSeparator() {
    static const QString text = QStringLiteral(" | ");
    return text;
}

const QString& activeTagPrefix() {
    static const QString text = QStringLiteral("\u2713 ");
    return text;
}

} // namespace common::texts
