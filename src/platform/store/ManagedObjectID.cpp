#include "platform/store/ManagedObjectID.h"

#include "platform/store/ManagedObjectModel.h"

namespace platform {

QString ManagedObjectID::entityName() const {
    return entity_ ? entity_->name() : QString();
}

QString ManagedObjectID::uriRepresentation() const {
    if (isNull()) return {};
    return QStringLiteral("x-coredata://%1/%2/p%3")
        .arg(store_.toString(QUuid::WithoutBraces).toUpper(), entity_->name())
        .arg(key_);
}

std::strong_ordering ManagedObjectID::compareFully(const ManagedObjectID& other) const {
    const int left = entity_ ? entity_->index() : -1;
    const int right = other.entity_ ? other.entity_->index() : -1;
    if (left != right) return left <=> right;
    if (key_ != other.key_) return key_ <=> other.key_;
    if (store_ == other.store_) return std::strong_ordering::equal;
    return store_ < other.store_ ? std::strong_ordering::less : std::strong_ordering::greater;
}

} // namespace platform
