#include "platform/store/ObjectComparator.h"

#include "platform/store/KeyPath.h"

#include <QCollator>
#include <QUrl>

#include <algorithm>

namespace platform {

namespace {

const QCollator& caseInsensitiveCollator() {
    thread_local const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

template <class T> int threeWay(const T& left, const T& right) {
    return left < right ? -1 : right < left ? 1 : 0;
}

ObjectComparator::Key keyOf(const QVariant& value, SortDescriptor::Comparison comparison) {
    using Key = ObjectComparator::Key;
    if (!value.isValid()) return {Key::Absent{}};
    switch (value.typeId()) {
    case QMetaType::QString:
        if (comparison == SortDescriptor::Comparison::LocalizedCaseInsensitive)
            return {Key::Collated{value.toString()}};
        return {value.toString()};
    case QMetaType::QUrl:
        return {value.toUrl().toString()};
    case QMetaType::QDateTime:
        return {Key::Date{value.toDateTime().toMSecsSinceEpoch()}};
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return {value.toDouble()};
    default:
        break;
    }
    if (value.typeId() == qMetaTypeId<ManagedObjectID>()) return {value.value<ManagedObjectID>()};
    return {value};
}

int compareKeys(const ObjectComparator::Key& left, const ObjectComparator::Key& right) {
    using Key = ObjectComparator::Key;
    const bool leftAbsent = std::holds_alternative<Key::Absent>(left.value);
    const bool rightAbsent = std::holds_alternative<Key::Absent>(right.value);
    if (leftAbsent || rightAbsent) return int(!leftAbsent) - int(!rightAbsent);
    if (left.value.index() != right.value.index()) return 0;
    return std::visit(
        [&right](const auto& value) -> int {
            using T = std::decay_t<decltype(value)>;
            const T& other = std::get<T>(right.value);
            if constexpr (std::is_same_v<T, Key::Date>) {
                return threeWay(value.msecs, other.msecs);
            } else if constexpr (std::is_same_v<T, double>) {
                return threeWay(value, other);
            } else if constexpr (std::is_same_v<T, QString>) {
                return value.compare(other);
            } else if constexpr (std::is_same_v<T, Key::Collated>) {
                // Collation sort keys do not follow the case setting on every back end.
                return caseInsensitiveCollator().compare(value.text, other.text);
            } else if constexpr (std::is_same_v<T, ManagedObjectID>) {
                const auto order = value <=> other;
                return order < 0 ? -1 : order > 0;
            } else if constexpr (std::is_same_v<T, QVariant>) {
                const QPartialOrdering order = QVariant::compare(value, other);
                if (order == QPartialOrdering::Less) return -1;
                if (order == QPartialOrdering::Greater) return 1;
                return 0;
            } else {
                return 0;
            }
        },
        left.value);
}

} // namespace

ObjectComparator::ObjectComparator(QList<SortDescriptor> descriptors)
    : descriptors_(std::move(descriptors)) {
    for (const SortDescriptor& descriptor : descriptors_)
        paths_.push_back(descriptor.keyPath().split(u'.'));
}

ObjectComparator::Keys ObjectComparator::keys(const ManagedObject& object, bool saved) const {
    Keys result;
    result.reserve(paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i)
        result.push_back(
            keyOf(KeyPath::value(object, paths_[i], saved), descriptors_[int(i)].comparison()));
    return result;
}

int ObjectComparator::compare(const Keys& left, const Keys& right) const {
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const int order = compareKeys(left[i], right[i]);
        if (order != 0) return descriptors_[int(i)].ascending() ? order : -order;
    }
    return 0;
}

void ObjectComparator::sort(QList<ManagedObject*>& objects, bool saved) const {
    if (descriptors_.isEmpty() || objects.size() < 2) return;
    std::vector<std::pair<ManagedObject*, Keys>> keyed;
    keyed.reserve(objects.size());
    for (ManagedObject* object : objects)
        keyed.emplace_back(object, keys(*object, saved));
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& left, const auto& right) {
        return compare(left.second, right.second) < 0;
    });
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] = keyed[size_t(i)].first;
}

qsizetype ObjectComparator::insertionIndex(const QList<ManagedObject*>& sorted,
                                           const ManagedObject& object) const {
    if (descriptors_.isEmpty()) return sorted.size();
    const Keys probe = keys(object);
    const auto at = std::upper_bound(sorted.begin(), sorted.end(), probe,
                                     [this](const Keys& key, const ManagedObject* other) {
                                         return compare(key, keys(*other)) < 0;
                                     });
    return at - sorted.begin();
}

} // namespace platform
