#pragma once

#include "platform/store/ManagedObject.h"
#include "platform/store/SortDescriptor.h"

#include <QList>

#include <variant>
#include <vector>

namespace platform {

// Orders objects by sort descriptors, the order fetches and array controllers share.
//
// Absent values sort first (ascending); values of different kinds compare as equal, so a stable
// sort keeps their order. Texts compare plainly or with the locale's case-insensitive collation,
// URLs by their text, object IDs by key, dates by instant and numbers by value.
//
// Reading keys follows KeyPath's rule: inside a fetch (the context's lock held) or on the
// objects' own queue. A sort takes each object's keys out once and compares those.
class ObjectComparator {
public:
    struct Key {
        struct Absent {};
        struct Date {
            qint64 msecs;
        };
        // The variant's index is the kind: values of different kinds compare as equal.
        struct Collated {
            QString text;
        };
        std::variant<Absent, Date, double, QString, Collated, ManagedObjectID, QVariant> value;
    };
    using Keys = std::vector<Key>;

    explicit ObjectComparator(QList<SortDescriptor> descriptors);

    const QList<SortDescriptor>& sortDescriptors() const { return descriptors_; }
    bool isEmpty() const { return descriptors_.isEmpty(); }

    // With `saved` the stored properties are read as saved (see FetchRequest).
    Keys keys(const ManagedObject& object, bool saved = false) const;
    // Negative, zero or positive as the left keys sort before, with or after the right ones.
    int compare(const Keys& left, const Keys& right) const;

    // Sorts stably in place.
    void sort(QList<ManagedObject*>& objects, bool saved = false) const;
    // Where the object goes in a list already in this order: after every object it does not
    // sort before, so equal keys keep insertion order.
    qsizetype insertionIndex(const QList<ManagedObject*>& sorted,
                             const ManagedObject& object) const;

private:
    QList<SortDescriptor> descriptors_;
    std::vector<QStringList> paths_;
};

} // namespace platform
