#include "platform/store/ObjectComparator.h"

#include "platform/store/KeyPath.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/WorkerPool.h"

#include <QCollator>
#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// The default locale's case-insensitive collation, made again when that locale changes.
const QCollator& caseInsensitiveCollator() {
    const auto made = [] {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    };
    thread_local QCollator collator = made();
    if (collator.locale() != QLocale()) collator = made();
    return collator;
}

// The text with each character's case folded, as the C locale's collation compares texts.
QString foldedCase(const QString& text) {
    QString folded;
    folded.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t unit = text.at(at).unicode();
        if (QChar::isHighSurrogate(unit) && at + 1 < text.size() &&
            text.at(at + 1).isLowSurrogate())
            unit = QChar::surrogateToUcs4(char16_t(unit), text.at(++at).unicode());
        const char32_t fold = QChar::toCaseFolded(unit);
        if (QChar::requiresSurrogates(fold))
            folded.append(QChar(QChar::highSurrogate(fold)))
                .append(QChar(QChar::lowSurrogate(fold)));
        else
            folded.append(QChar(char16_t(fold)));
    }
    return folded;
}

// A text's place under the collation, taken out once per object so that a sort compares
// bytes, not texts through the collator (at 100,000 papers, most of a sort by title). The
// collator's sort key orders as the collator does; the C locale compares code units with their
// case folded, where Qt's sort keys would keep the case, so there the key is the folded text.
ObjectComparator::Key collationKey(const QString& text) {
    const QCollator& collator = caseInsensitiveCollator();
    if (collator.locale().language() == QLocale::C) return {foldedCase(text)};
    return {ObjectComparator::Key::Collated{collator.sortKey(text)}};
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
            return collationKey(value.toString());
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
                return value.key.compare(other.key);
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

// std::stable_sort's result, on the pool's threads for a long list: runs sorted apart, then
// merged pairwise, each merge taking from the earlier run first among equals. A window's first
// sort by title compares texts scattered over the whole library: alone, most of its start-up.
template <class T, class Less> void stableSort(std::vector<T>& items, Less less) {
    constexpr size_t parallelFrom = 8192;
    const size_t threads = size_t(WorkerPool::shared().threadCount()) + 1;
    if (items.size() < parallelFrom || threads < 2) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    size_t runs = 1;
    while (runs < threads)
        runs *= 2;
    std::vector<size_t> bounds;
    for (size_t run = 0; run <= runs; ++run)
        bounds.push_back(items.size() * run / runs);
    const auto at = [](std::vector<T>& list, size_t index) {
        return list.begin() + qsizetype(index);
    };
    WorkerPool::shared().run(int(runs), [&](int run) {
        std::stable_sort(at(items, bounds[size_t(run)]), at(items, bounds[size_t(run) + 1]), less);
    });
    std::vector<T> other(items.size());
    std::vector<T>* from = &items;
    std::vector<T>* into = &other;
    for (size_t width = 1; width < runs; width *= 2) {
        WorkerPool::shared().run(int(runs / (2 * width)), [&](int merge) {
            const size_t first = bounds[size_t(merge) * 2 * width];
            const size_t middle = bounds[size_t(merge) * 2 * width + width];
            const size_t last = bounds[size_t(merge) * 2 * width + 2 * width];
            std::merge(std::make_move_iterator(at(*from, first)),
                       std::make_move_iterator(at(*from, middle)),
                       std::make_move_iterator(at(*from, middle)),
                       std::make_move_iterator(at(*from, last)), at(*into, first), less);
        });
        std::swap(from, into);
    }
    if (from != &items) items = std::move(*from);
}

} // namespace

ObjectComparator::ObjectComparator(QList<SortDescriptor> descriptors)
    : descriptors_(std::move(descriptors)) {
    for (const SortDescriptor& descriptor : descriptors_)
        paths_.push_back(descriptor.keyPath().split(u'.'));
}

QVariant ObjectComparator::publicValue(const ManagedObject& object, size_t descriptor) const {
    const QStringList& path = paths_[descriptor];
    const ManagedObject* owner = &object;
    for (qsizetype i = 0; owner && i < path.size(); ++i) {
        const QString& key = path[i];
        if (i == path.size() - 1) {
            if (key == QLatin1String("self")) return QVariant::fromValue(owner->objectID());
            const int slot = owner->entity().slot(key);
            if (owner->entity().isAttributeSlot(slot))
                return std::get<QVariant>(owner->primitiveValue(slot));
            const QVariant value = owner->value(key);
            if (value.typeId() == qMetaTypeId<ManagedObject*>()) {
                const ManagedObject* destination = value.value<ManagedObject*>();
                return destination ? QVariant::fromValue(destination->objectID()) : QVariant();
            }
            return value;
        }
        if (i == path.size() - 2 && path.last() == QLatin1String("@count"))
            return int(owner->objectCount(key));
        if (i == path.size() - 2 && path.last() == QLatin1String("length")) {
            const QVariant text = owner->value(key);
            return text.isValid() ? QVariant(int(text.toString().size())) : QVariant();
        }
        owner = owner->object(key);
    }
    return {};
}

ObjectComparator::Keys ObjectComparator::keys(const ManagedObject& object) const {
    Keys result;
    result.reserve(paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i)
        result.push_back(keyOf(publicValue(object, i), descriptors_[int(i)].comparison()));
    return result;
}

int ObjectComparator::compare(const Keys& left, const Keys& right) const {
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const int order = compareKeys(left[i], right[i]);
        if (order != 0) return descriptors_[int(i)].ascending() ? order : -order;
    }
    return 0;
}

void ObjectComparator::sort(QList<ManagedObject*>& objects) const {
    if (objects.isEmpty()) return;
    // Plain attributes of the first object's entity are read by slot, without a look-up by name.
    const EntityDescription* entity = &objects.front()->entity();
    std::vector<int> attributeSlots;
    for (const QStringList& path : paths_) {
        const int slot = path.size() == 1 ? entity->slot(path.front()) : -1;
        attributeSlots.push_back(entity->isAttributeSlot(slot) ? slot : -1);
    }
    // One attribute (a title, the date added): read in place, keyed on the threads.
    if (paths_.size() == 1 && attributeSlots[0] >= 0) {
        std::vector<QVariant> values;
        if (objects.front()->managedObjectContext()->attributeValues(objects, attributeSlots[0],
                                                                     values)) {
            sortByValues(objects, values);
            return;
        }
    }
    sort(objects, [&](const ManagedObject& object, size_t descriptor) {
        if (attributeSlots[descriptor] >= 0 && &object.entity() == entity)
            return std::get<QVariant>(object.primitiveValue(attributeSlots[descriptor]));
        return publicValue(object, descriptor);
    });
}

void ObjectComparator::sortHoldingLock(QList<ManagedObject*>& objects, bool saved) const {
    sort(objects, [this, saved](const ManagedObject& object, size_t descriptor) {
        return KeyPath::value(object, paths_[descriptor], saved);
    });
}

void ObjectComparator::sort(QList<ManagedObject*>& objects, const Reader& read) const {
    // One object is still read, so an unknown key fails the fetch as it does for more.
    if (descriptors_.isEmpty() || objects.isEmpty()) return;
    const qsizetype count = objects.size();
    if (descriptors_.size() == 1) {
        std::vector<QVariant> values;
        values.reserve(size_t(count));
        for (const ManagedObject* object : std::as_const(objects))
            values.push_back(read(*object, 0));
        sortByValues(objects, values);
        return;
    }
    std::vector<std::pair<ManagedObject*, Keys>> keyed;
    keyed.reserve(size_t(count));
    for (ManagedObject* object : std::as_const(objects)) {
        Keys keys;
        keys.reserve(paths_.size());
        for (size_t i = 0; i < paths_.size(); ++i)
            keys.push_back(keyOf(read(*object, i), descriptors_[int(i)].comparison()));
        keyed.emplace_back(object, std::move(keys));
    }
    stableSort(keyed, [this](const auto& left, const auto& right) {
        return compare(left.second, right.second) < 0;
    });
    for (qsizetype i = 0; i < count; ++i)
        objects[i] = keyed[size_t(i)].first;
}

void ObjectComparator::sortByValues(QList<ManagedObject*>& objects,
                                    std::vector<QVariant>& values) const {
    const qsizetype count = qsizetype(values.size());
    // Dates (the table's usual order), absent ones lowest: sorted as plain numbers.
    std::vector<qint64> dates;
    dates.reserve(values.size());
    for (const QVariant& value : values) {
        if (!value.isValid())
            dates.push_back(std::numeric_limits<qint64>::min());
        else if (value.metaType() == QMetaType::fromType<QDateTime>())
            dates.push_back(static_cast<const QDateTime*>(value.constData())->toMSecsSinceEpoch());
        else
            break;
    }
    if (qsizetype(dates.size()) == count) {
        sortByNumbers(objects, dates);
        return;
    }
    std::vector<std::pair<ManagedObject*, Keys>> keyed(values.size());
    const SortDescriptor::Comparison comparison = descriptors_[0].comparison();
    WorkerPool& pool = WorkerPool::shared();
    pool.runInParts(count, 4096, 8192, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            keyed[size_t(i)] = {objects[i], Keys{keyOf(values[size_t(i)], comparison)}};
    });
    stableSort(keyed, [this](const auto& left, const auto& right) {
        return compare(left.second, right.second) < 0;
    });
    for (qsizetype i = 0; i < count; ++i)
        objects[i] = keyed[size_t(i)].first;
    // A text each: let go of on the threads too.
    pool.runInParts(count, 4096, 8192, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            keyed[size_t(i)].second = {};
            values[size_t(i)] = {};
        }
    });
}

void ObjectComparator::sortByNumbers(QList<ManagedObject*>& objects,
                                     const std::vector<qint64>& numbers) const {
    std::vector<std::pair<qint64, ManagedObject*>> keyed;
    keyed.reserve(numbers.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        keyed.emplace_back(numbers[size_t(i)], objects[i]);
    if (descriptors_[0].ascending())
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] = keyed[size_t(i)].second;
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
