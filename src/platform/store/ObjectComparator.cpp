#include "platform/store/ObjectComparator.h"

#include "platform/store/KeyPath.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SerialQueue.h"
#include "platform/store/WorkerPool.h"
#include "platform/text/CollationKeys.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

namespace {

// The default locale's case-insensitive collation on this thread (a collator is not shared
// between threads), made again when that locale changes. A sort reads the default locale once
// and hands it to each call: reading it takes a count shared by every thread.
const CollationKeys& collation(const QLocale& locale = QLocale()) {
    struct Made {
        QLocale locale;
        std::unique_ptr<CollationKeys> keys;
    };
    thread_local Made current{locale, std::make_unique<CollationKeys>(locale)};
    if (current.locale != locale) current = {locale, std::make_unique<CollationKeys>(locale)};
    return *current.keys;
}

// The text with each code point's case folded on its own, as Qt's collation in the C locale
// folds before it compares (QString::toCaseFolded folds some into several, and takes a call per
// character).
// ASCII, nearly every character of a library, is folded here.
QString foldedCase(QString text) {
    const qsizetype size = text.size();
    QChar* at = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = at[i].unicode();
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z') at[i] = QChar(char16_t(unit + 32));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && at[i + 1].isLowSurrogate()) {
            const char32_t fold =
                QChar::toCaseFolded(QChar::surrogateToUcs4(unit, at[i + 1].unicode()));
            at[i] = QChar(QChar::highSurrogate(fold));
            at[++i] = QChar(QChar::lowSurrogate(fold));
        } else {
            at[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(unit))));
        }
    }
    return text;
}

// A text's place under the collation, taken out once per object so that a sort compares
// bytes, not texts through the collator (at 100,000 papers, most of a sort by title). Without
// a collator (the C locale), the folded text, which orders as Qt's collation does there.
ObjectComparator::Key collationKey(const QString& text) {
    const CollationKeys& keys = collation();
    if (!keys.isValid()) return {foldedCase(text)};
    return {ObjectComparator::Key::Collated{keys.key(text)}};
}

// What a sort made is let go of here, after the sort has returned: freeing the keys and texts of
// 100,000 objects, made on several threads, took a third of a sort by title.
void releaseLater(std::function<void()> release) {
    static SerialQueue queue;
    queue.async(std::move(release));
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
    default:
        break;
    }
    if (KeyPath::isNumber(value)) return {value.toDouble()};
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

// One key of a single kind per object, absent lowest (std::optional's order), and the object.
template <class K> using Keyed = std::vector<std::pair<std::optional<K>, ManagedObject*>>;

// Stably by the keys, ascending or the reverse (ties still in list order); then the objects in
// that order.
template <class K> void sortKeyed(QList<ManagedObject*>& objects, Keyed<K>& keyed, bool ascending) {
    if (ascending)
        stableSort(keyed,
                   [](const auto& left, const auto& right) { return left.first < right.first; });
    else
        stableSort(keyed,
                   [](const auto& left, const auto& right) { return right.first < left.first; });
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] = keyed[size_t(i)].second;
}

// Dates as their instants, or nothing when a value is not a date.
std::optional<Keyed<qint64>> dateKeys(const QList<ManagedObject*>& objects,
                                      const std::vector<QVariant>& values) {
    Keyed<qint64> keyed;
    keyed.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        if (value.isValid() && value.metaType() != QMetaType::fromType<QDateTime>()) return {};
        keyed.emplace_back(
            value.isValid()
                ? std::optional(
                      static_cast<const QDateTime*>(value.constData())->toMSecsSinceEpoch())
                : std::nullopt,
            objects[qsizetype(i)]);
    }
    return keyed;
}

// Numbers (a rating, a flag) as doubles, or nothing when a value is not a number or is NaN,
// which orders with nothing.
std::optional<Keyed<double>> numberKeys(const QList<ManagedObject*>& objects,
                                        const std::vector<QVariant>& values) {
    Keyed<double> keyed;
    keyed.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        if (!value.isValid()) {
            keyed.emplace_back(std::nullopt, objects[qsizetype(i)]);
            continue;
        }
        if (!KeyPath::isNumber(value)) return {};
        const double number = value.toDouble();
        if (std::isnan(number)) return {};
        keyed.emplace_back(number, objects[qsizetype(i)]);
    }
    return keyed;
}

// Texts by the key `make` gives each (on the pool's threads), sorted; the keys and the values
// are let go of later. Each text is handed over, so a key can be made in its place.
template <class Make>
void sortTexts(QList<ManagedObject*>& objects, std::vector<QVariant>& values, bool ascending,
               Make make) {
    using K = std::invoke_result_t<Make, QString&&>;
    const qsizetype count = objects.size();
    Keyed<K> keyed(values.size());
    WorkerPool& pool = WorkerPool::shared();
    pool.runInParts(count, 4096, 8192, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            QVariant& value = values[size_t(i)];
            keyed[size_t(i)] = {
                value.isValid()
                    ? std::optional<K>(make(std::move(*static_cast<QString*>(value.data()))))
                    : std::nullopt,
                objects[i]};
        }
    });
    sortKeyed(objects, keyed, ascending);
    releaseLater([keyed = std::make_shared<Keyed<K>>(std::move(keyed)),
                  values = std::make_shared<std::vector<QVariant>>(std::move(values))] {});
}

// Texts under the locale's collation, each by the start of its key, made on the pool's threads
// into one buffer per part of the list; texts whose starts are alike and cut short are compared
// whole by the collator. A whole key of each of 100,000 lists of authors was most of the sort.
void sortCollated(QList<ManagedObject*>& objects, std::vector<QVariant>& values, bool ascending,
                  const QLocale& locale) {
    constexpr qsizetype partSize = 4096;
    constexpr qsizetype startSize = 24;
    struct Collated {
        std::string_view start;
        const QString* text = nullptr; // none orders first
        ManagedObject* object = nullptr;
    };
    const qsizetype count = objects.size();
    std::vector<std::string> buffers(size_t(count / partSize + 1));
    std::vector<Collated> keyed(values.size());
    WorkerPool::shared().runInParts(count, partSize, 8192, [&](qsizetype from, qsizetype to) {
        const CollationKeys& keys = collation(locale);
        std::string& buffer = buffers[size_t(from / partSize)];
        buffer.reserve(size_t((to - from) * startSize));
        for (qsizetype i = from; i < to; ++i) {
            Collated& item = keyed[size_t(i)];
            item.object = objects[i];
            if (const QVariant& value = values[size_t(i)]; value.isValid()) {
                item.text = static_cast<const QString*>(value.constData());
                const size_t at = buffer.size();
                const qsizetype length = keys.appendStart(*item.text, startSize, buffer);
                // The buffer holds room for every start, so it does not move.
                item.start = std::string_view(buffer.data() + at, size_t(length));
            }
        }
    });
    const auto less = [&locale](const Collated& left, const Collated& right) {
        if (!left.text || !right.text) return !left.text && right.text;
        if (const int order = left.start.compare(right.start); order != 0) return order < 0;
        return qsizetype(left.start.size()) == startSize &&
               collation(locale).compare(*left.text, *right.text) < 0;
    };
    if (ascending)
        stableSort(keyed, less);
    else
        stableSort(keyed, [&less](const Collated& left, const Collated& right) {
            return less(right, left);
        });
    for (qsizetype i = 0; i < count; ++i)
        objects[i] = keyed[size_t(i)].object;
    releaseLater([buffers = std::make_shared<std::vector<std::string>>(std::move(buffers)),
                  keyed = std::make_shared<std::vector<Collated>>(std::move(keyed)),
                  values = std::make_shared<std::vector<QVariant>>(std::move(values))] {});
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
    // One attribute (a title, the date added), or one of a to-one destination (a paper's
    // rating): read in place, keyed on the threads.
    if (paths_.size() == 1 && paths_[0].size() <= 2) {
        const QStringList& path = paths_[0];
        const int through = path.size() == 2 ? entity->slot(path.front()) : -1;
        const int slot = path.size() == 1 ? attributeSlots[0]
                         : through >= 0 && !entity->isAttributeSlot(through)
                             ? entity->destination(through).slot(path.back())
                             : -1;
        std::vector<QVariant> values;
        if (slot >= 0 && objects.front()->managedObjectContext()->attributeValues(
                             objects, slot, values, through)) {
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
    const bool ascending = descriptors_[0].ascending();
    // One kind of value, the table's columns: each sorted by a plain key of its kind.
    if (std::optional<Keyed<qint64>> dates = dateKeys(objects, values)) {
        sortKeyed(objects, *dates, ascending);
        return;
    }
    if (std::optional<Keyed<double>> numbers = numberKeys(objects, values)) {
        sortKeyed(objects, *numbers, ascending);
        return;
    }
    const bool texts = std::all_of(values.begin(), values.end(), [](const QVariant& value) {
        return !value.isValid() || value.metaType() == QMetaType::fromType<QString>();
    });
    if (texts && descriptors_[0].comparison() == SortDescriptor::Comparison::Plain) {
        sortTexts(objects, values, ascending, [](QString&& text) { return std::move(text); });
        return;
    }
    const QLocale locale;
    if (texts && !collation(locale).isValid()) {
        sortTexts(objects, values, ascending,
                  [](QString&& text) { return foldedCase(std::move(text)); });
        return;
    }
    if (texts) {
        sortCollated(objects, values, ascending, locale);
        return;
    }
    // Values of several kinds, or of another: compared as the comparator compares keys.
    const qsizetype count = qsizetype(values.size());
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
    releaseLater([keyed = std::make_shared<decltype(keyed)>(std::move(keyed)),
                  values = std::make_shared<std::vector<QVariant>>(std::move(values))] {});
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
