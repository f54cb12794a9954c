/*
 * Reads values along key paths that start at a managed object and pass from object to object
 * through to-one relationships. value and members take the path as strings and look up each key on
 * the object reached. attributeSlots and toManySlots turn a path into slot numbers for an entity,
 * so that attribute and readAhead can walk many objects without names. A Reading goes with the
 * slot-based reads: it says whether saved values are wanted and whether only registered objects
 * may be used, and it records a read that could not be answered that way.
 */
#include "platform/store/KeyPath.h"

#include "platform/store/ManagedObjectContext.h"

#include <array>

namespace platform {

namespace {
void prefetch(const void* address) {
    __builtin_prefetch(address);
}

// The first lines of a held text, compact or a QString in a QVariant: the processor's own
// read-ahead takes over the rest of a long one once its scan has begun.
void prefetchText(const PropertyValue& value) {
    if (const auto* compact = std::get_if<CompactText>(&value)) {
        const QLatin1StringView text = compact->view();
        // Rounds up to 64-byte lines and stops at four: 100 bytes take 2 lines, 1000 bytes take 4,
        // an empty text none.
        const qsizetype lines = std::min<qsizetype>(4, (text.size() + 63) / 64);
        for (qsizetype i = 0; i < lines; ++i)
            prefetch(text.data() + 64 * i);
        return;
    }
    if (const auto* variant = std::get_if<QVariant>(&value);
        variant && variant->metaType() == QMetaType::fromType<QString>())
        prefetch(static_cast<const QString*>(variant->constData())->constData());
}

bool isSelf(const QString& key) {
    return key == QLatin1String("self") || key == QLatin1String("SELF");
}
} // namespace

// Walks the first `steps` keys and returns the object they lead to, or null when a relationship is
// nil or a key is not a to-one relationship. With 0 steps it returns the object itself, which is
// what a path of one key needs.
const ManagedObject* KeyPath::follow(const ManagedObject& object, const QStringList& path,
                                     qsizetype steps, bool saved) {
    const ManagedObject* current = &object;
    for (qsizetype i = 0; i < steps && current; ++i) {
        if (isSelf(path[i])) continue;
        const int slot = current->entity_->slot(path[i]);
        if (slot < 0 || current->entity_->isAttributeSlot(slot) ||
            current->entity_->relationship(slot).isToMany)
            return nullptr;
        ManagedObjectContext& context = *current->context_;
        const auto id = std::get<ManagedObjectID>(context.readSlot(*current, slot, saved));
        if (id.isNull()) return nullptr;
        current = context.materialize(id);
    }
    return current;
}

bool KeyPath::isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The path must not be empty. A nil on the way gives an invalid variant, while a last key unknown
// to the object reached throws.
QVariant KeyPath::value(const ManagedObject& object, const QStringList& path, bool saved) {
    const QString& last = path.last();
    // Both suffixes apply to the key before them, so the owner is found two keys short of the end:
    // for name.length that is the starting object.
    if (path.size() >= 2 && (last == QLatin1String("@count") || last == QLatin1String("length"))) {
        const ManagedObject* owner = follow(object, path, path.size() - 2, saved);
        if (!owner) return {};
        const QString& key = path[path.size() - 2];
        const int slot = owner->entity_->slot(key);
        if (last == QLatin1String("@count")) {
            if (slot < 0 || owner->entity_->isAttributeSlot(slot)) return {};
            const PropertyValue held = owner->context_->readSlot(*owner, slot, saved);
            if (const auto* set = std::get_if<ObjectIDSet>(&held)) return int(set->size());
            return {};
        }
        // A slot below 0 goes on too, as the key may be a derived one. The nested call gets a
        // single key, so it cannot enter this branch again. After a relationship, length is read
        // further down as an ordinary key of the destination.
        if (slot < 0 || owner->entity_->isAttributeSlot(slot)) {
            const QVariant text = value(*owner, {key}, saved);
            return text.isValid() ? QVariant(int(text.toString().size())) : QVariant();
        }
    }
    const ManagedObject* owner = follow(object, path, path.size() - 1, saved);
    if (!owner) return {};
    if (isSelf(last)) return QVariant::fromValue(owner->id_);
    const int slot = owner->entity_->slot(last);
    if (slot < 0) {
        const DerivedKeyDescription* derived = owner->entity_->derivedKey(last);
        if (!derived)
            throw StoreError(
                StoreError::Code::InvalidRequest,
                QStringLiteral("%1 has no key \"%2\"").arg(owner->entity_->name(), last));
        return derived->value(*owner);
    }
    const PropertyValue held = owner->context_->readSlot(*owner, slot, saved);
    if (const auto* attribute = std::get_if<QVariant>(&held)) return *attribute;
    // A nil to-one gives an invalid variant, and so does a to-many slot, whose objects are read
    // through members.
    if (const auto* id = std::get_if<ManagedObjectID>(&held))
        return id->isNull() ? QVariant() : QVariant::fromValue(*id);
    return {};
}

// An empty result means the path cannot be read by slots: a key has no slot, a step before the
// last is not a to-one, or the last is not an attribute.
std::vector<int> KeyPath::attributeSlots(const EntityDescription& entity, const QStringList& path) {
    std::vector<int> slotPath;
    const EntityDescription* current = &entity;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const int slot = current->slot(path[i]);
        if (slot < 0) return {};
        if (i + 1 == path.size()) {
            if (!current->isAttributeSlot(slot)) return {};
        } else {
            if (current->isAttributeSlot(slot) || current->relationship(slot).isToMany) return {};
            current = &current->destination(slot);
        }
        slotPath.push_back(slot);
    }
    return slotPath;
}

std::vector<int> KeyPath::toManySlots(const EntityDescription& entity, const QStringList& path,
                                      const EntityDescription** destination) {
    std::vector<int> slotPath;
    const EntityDescription* current = &entity;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const int slot = current->slot(path[i]);
        if (slot < 0 || current->isAttributeSlot(slot)) return {};
        // One comparison refuses both a to-many before the last step and a to-one at the last.
        if (current->relationship(slot).isToMany != (i + 1 == path.size())) return {};
        current = &current->destination(slot);
        slotPath.push_back(slot);
    }
    if (destination) *destination = current;
    return slotPath;
}

const ManagedObject* KeyPath::member(const ManagedObject& owner, const ManagedObjectID& id,
                                     Reading& reading) {
    ManagedObjectContext& context = *owner.context_;
    if (!reading.inPlaceOnly) return context.materialize(id);
    const ManagedObject* found = context.registered(id);
    // Sets `missed` so the caller can tell an object that is merely not registered from one that
    // does not exist.
    if (!found) reading.missed = true;
    return found;
}

// The result points to the held value where there is one, otherwise to `copy`, so it is good only
// while that storage stays unchanged. Null without a miss means a nil on the way; after a miss the
// answer is unknown. `missed` is not cleared here, and slotPath must hold at least one slot.
const PropertyValue* KeyPath::attribute(const ManagedObject& object,
                                        const std::vector<int>& slotPath, Reading& reading,
                                        PropertyValue& copy) {
    const ManagedObject* current = &object;
    const size_t last = slotPath.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        // Paths with the same first step, read in turn for one object, share its destination here,
        // and a remembered null counts as an answer. The relationship is not read again, so a
        // Reading must not be carried across a change to it.
        if (i == 0 && reading.stepFrom == current && reading.stepSlot == slotPath[0]) {
            current = reading.stepTo;
            if (!current) return nullptr;
            continue;
        }
        ManagedObjectContext& context = *current->context_;
        const PropertyValue* held = context.heldSlot(*current, slotPath[i], reading.saved);
        ManagedObjectID id;
        if (held) {
            id = std::get<ManagedObjectID>(*held);
        } else if (reading.inPlaceOnly) {
            reading.missed = true;
            return nullptr;
        } else {
            id = std::get<ManagedObjectID>(context.readSlot(*current, slotPath[i], reading.saved));
        }
        const ManagedObject* next = nullptr;
        if (!id.isNull()) {
            next = reading.inPlaceOnly ? context.registered(id) : context.materialize(id);
            // Returning before the step is remembered keeps a miss from later passing for a nil.
            if (!next && reading.inPlaceOnly) {
                reading.missed = true;
                return nullptr;
            }
        }
        if (i == 0) {
            reading.stepFrom = current;
            reading.stepSlot = slotPath[0];
            reading.stepTo = next;
        }
        current = next;
        if (!current) return nullptr;
    }
    ManagedObjectContext& context = *current->context_;
    if (const PropertyValue* held = context.heldSlot(*current, slotPath[last], reading.saved))
        return held;
    if (reading.inPlaceOnly) {
        reading.missed = true;
        return nullptr;
    }
    copy = context.readSlot(*current, slotPath[last], reading.saved);
    return &copy;
}

// Gives the processor hints only: it looks at values already held and at registered objects. Each
// stage runs over the whole batch before the next begins, so the fetches overlap instead of being
// waited for one by one. Objects after the 32nd are left out.
void KeyPath::readAhead(const EntityDescription& entity, const ManagedObject* const* objects,
                        qsizetype count, const std::vector<std::vector<int>>& slotPaths) {
    constexpr qsizetype most = 32;
    count = std::min(count, most);
    for (qsizetype i = 0; i < count; ++i)
        prefetch(&objects[i]->state_);
    std::array<const ManagedObject*, most> batch{};
    // Slot numbers belong to `entity`, so objects of another entity stay null in the batch and are
    // skipped.
    for (qsizetype i = 0; i < count; ++i)
        if (objects[i]->entity_ == &entity) batch[size_t(i)] = objects[i];
    for (const std::vector<int>& steps : slotPaths) {
        // Paths with a common first step reach the same objects again, by then in the cache.
        std::array<const ManagedObject*, most> current = batch;
        for (size_t depth = 0; depth < steps.size(); ++depth) {
            const int slot = steps[depth];
            for (qsizetype i = 0; i < count; ++i)
                if (current[size_t(i)]) prefetch(&current[size_t(i)]->state_.value(slot));
            const bool last = depth + 1 == steps.size();
            for (qsizetype i = 0; i < count; ++i) {
                const ManagedObject* object = current[size_t(i)];
                if (!object) continue;
                const PropertyValue& value = object->state_.value(slot);
                if (last) {
                    prefetchText(value);
                    continue;
                }
                const auto* id = std::get_if<ManagedObjectID>(&value);
                // A value that is not an id, a nil or an unregistered object ends the walk for
                // this object alone.
                const ManagedObject* next =
                    id && !id->isNull() ? object->context_->registered(*id) : nullptr;
                if (next) prefetch(&next->state_);
                current[size_t(i)] = next;
            }
        }
    }
}

// Gives the objects in id order, whatever order the set has. A nil on the way gives an empty list
// before the last key is checked; once the owner is reached, a last key that is not a to-many
// relationship throws.
QList<ManagedObject*> KeyPath::members(const ManagedObject& object, const QStringList& path,
                                       bool saved) {
    const ManagedObject* owner = follow(object, path, path.size() - 1, saved);
    if (!owner) return {};
    const int slot = owner->entity_->slot(path.last());
    if (slot < 0 || owner->entity_->isAttributeSlot(slot) ||
        !owner->entity_->relationship(slot).isToMany)
        throw StoreError(StoreError::Code::InvalidRequest,
                         QStringLiteral("%1 is not a to-many relationship of %2")
                             .arg(path.join(u'.'), object.entity_->name()));
    ManagedObjectContext& context = *owner->context_;
    const PropertyValue held = context.readSlot(*owner, slot, saved);
    const auto& ids = std::get<ObjectIDSet>(held);
    QList<ManagedObjectID> ordered(ids.begin(), ids.end());
    std::sort(ordered.begin(), ordered.end());
    QList<ManagedObject*> result;
    // Ids that yield no object are left out, so the list can be shorter than the set.
    for (const ManagedObjectID& id : ordered)
        if (ManagedObject* member = context.materialize(id)) result << member;
    return result;
}

} // namespace platform
