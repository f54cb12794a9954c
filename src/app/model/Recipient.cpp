/*
 * Maps the recipient's two optional texts onto stored attributes by name. Nothing is cached or
 * checked here: each accessor passes straight to the managed object, and fetchRequest asks for the
 * entity that entityName names.
 */
#include "app/model/Recipient.h"

namespace app {

QString Recipient::entityName() {
    return QStringLiteral("Recipient");
}

platform::FetchRequest Recipient::fetchRequest() {
    return platform::FetchRequest(entityName());
}

std::optional<QString> Recipient::email() const {
    return text(QStringLiteral("email"));
}
void Recipient::setEmail(const std::optional<QString>& value) {
    setText(QStringLiteral("email"), value);
}
std::optional<QString> Recipient::label() const {
    return text(QStringLiteral("label"));
}
void Recipient::setLabel(const std::optional<QString>& value) {
    setText(QStringLiteral("label"), value);
}

} // namespace app
