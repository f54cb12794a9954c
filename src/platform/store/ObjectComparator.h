#pragma once

#include "platform/store/ManagedObject.h"
#include "platform/store/SortDescriptor.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <variant>
#include <vector>

namespace platform {

// Orders objects by sort descriptors, the order fetches and array controllers share.
//
// Absent values sort first (ascending); values of different kinds compare as equal, so a stable
// sort keeps their order. Texts compare plainly or with the locale's case-insensitive collation,
// URLs by their text, object IDs by key, dates by instant and numbers by value.
//
// A sort takes each object's keys out once (a collated text's sort key among them) and compares
// those; a single date or number key is sorted as plain numbers.
class ObjectComparator {
public:
    struct Key {
        struct Absent {};
        struct Date {
            qint64 msecs;
        };
        // The variant's index is the kind: values of different kinds compare as equal. A text
        // under the locale's collation is its sort key there (in the C locale, its folded text).
        struct Collated {
            QByteArray key;
        };
        std::variant<Absent, Date, double, QString, Collated, ManagedObjectID, QVariant> value;
    };
    using Keys = std::vector<Key>;

    explicit ObjectComparator(QList<SortDescriptor> descriptors);

    const QList<SortDescriptor>& sortDescriptors() const { return descriptors_; }
    bool isEmpty() const { return descriptors_.isEmpty(); }

    // The keys of one object, read through its public accessors (each read takes the context's
    // lock), on the object's queue.
    Keys keys(const ManagedObject& object) const;
    // Negative, zero or positive as the left keys sort before, with or after the right ones.
    int compare(const Keys& left, const Keys& right) const;

    // Sorts stably in place, on the objects' queue.
    void sort(QList<ManagedObject*>& objects) const;
    // The same inside a fetch, with the context's lock held; with `saved` the stored properties
    // are read as saved (see FetchRequest).
    void sortHoldingLock(QList<ManagedObject*>& objects, bool saved) const;
    // Where the object goes in a list already in this order: after every object it does not
    // sort before, so equal keys keep insertion order.
    qsizetype insertionIndex(const QList<ManagedObject*>& sorted,
                             const ManagedObject& object) const;

private:
    using Reader = std::function<QVariant(const ManagedObject&, size_t descriptor)>;
    QVariant publicValue(const ManagedObject& object, size_t descriptor) const;
    void sort(QList<ManagedObject*>& objects, const Reader& read) const;
    // By one value per object (the single descriptor's), stably: dates, numbers and texts each
    // by a plain key of their kind, texts keyed on the pool's threads. The values are let go of.
    void sortByValues(QList<ManagedObject*>& objects, std::vector<QVariant>& values) const;

    QList<SortDescriptor> descriptors_;
    std::vector<QStringList> paths_;
};

} // namespace platform
