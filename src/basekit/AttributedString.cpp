#include "basekit/AttributedString.h"

namespace basekit {

AttributedString::AttributedString(QString text, Attributes attributes)
    : text_(std::move(text)) {
    if (!attributes.isEmpty() && !text_.isEmpty())
        runs_.append({0, text_.size(), std::move(attributes)});
}

void AttributedString::append(const AttributedString& other) {
    const qsizetype offset = text_.size();
    text_ += other.text_;
    for (Run run : other.runs_) {
        run.start += offset;
        runs_.append(std::move(run));
    }
}

AttributedString joined(const QList<AttributedString>& elements,
                        const AttributedString& separator) {
    AttributedString result;
    for (const AttributedString& element : elements) {
        if (!result.isEmpty()) result.append(separator);
        result.append(element);
    }
    return result;
}

AttributedString joined(const QList<AttributedString>& elements, const QString& separator) {
    return joined(elements, AttributedString(separator));
}

} // namespace basekit
