/*
 * Gives a PDF record typed accessors over the store's string-keyed attributes and its link to a
 * paper; no value is kept in the object itself.
 */
#include "app/model/PDF.h"

#include "app/model/Paper.h"

namespace app {

QString PDF::entityName() {
    return QStringLiteral("PDF");
}

platform::FetchRequest PDF::fetchRequest() {
    return platform::FetchRequest(entityName());
}

std::optional<QUuid> PDF::uuid() const {
    // The base class must be named: the member uuid() declared in PDF hides the base's overload
    // that takes a key.
    return ManagedObject::uuid(QStringLiteral("uuid"));
}
void PDF::setUuid(const std::optional<QUuid>& value) {
    ManagedObject::setUuid(QStringLiteral("uuid"), value);
}
std::optional<QString> PDF::label() const {
    return text(QStringLiteral("label"));
}
void PDF::setLabel(const std::optional<QString>& value) {
    setText(QStringLiteral("label"), value);
}
std::optional<QDateTime> PDF::dateAdded() const {
    return date(QStringLiteral("dateAdded"));
}
void PDF::setDateAdded(const std::optional<QDateTime>& value) {
    setDate(QStringLiteral("dateAdded"), value);
}
bool PDF::active() const {
    return boolean(QStringLiteral("active"));
}
void PDF::setActive(bool value) {
    setBoolean(QStringLiteral("active"), value);
}

Paper* PDF::paper() const {
    // Gives null for an empty link and equally for a related object of another class.
    return dynamic_cast<Paper*>(object(QStringLiteral("paper")));
}
void PDF::setPaper(Paper* paper) {
    setObject(QStringLiteral("paper"), paper);
}

} // namespace app
