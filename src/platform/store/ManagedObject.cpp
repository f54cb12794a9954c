/*
 * Gives a managed object's stored properties by key, and changes them, while the values themselves
 * are reached through its context. A key becomes a slot number of the entity, the context's mutex
 * is locked, and the slot is read with readSlot or peekSlot and changed with writeSlot, setToOne,
 * link, unlink or prepareWrite. The typed getters and setters are thin layers over value() and
 * setValue(), which bring an attribute to its declared type before comparing and storing it.
 * Relationships are held as IDs and turned into objects by materialize and vend on the way out.
 * Changes between two to-many sides take a bulk path that rewrites both sides' sets and registers
 * one undo action.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <functional>

namespace platform {

namespace {

// A value of the attribute's own type, so stored and compared values never differ in type.
// A value of that type already (what the typed setters give) is kept as it is: a restore
// makes some two million writes.
QVariant normalized(const AttributeDescription& attribute, const QVariant& value) {
    // Invalid and null variants both become the invalid QVariant, so an absent value has a single
    // stored form and the setters can compare by isValid().
    if (!value.isValid() || value.isNull()) return {};
    switch (attribute.type) {
    case AttributeType::Text:
        return value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
    case AttributeType::Date:
        // In UTC, as a read gives it: a local time asks the time-zone files again at each
        // conversion, and a save of the date a drop gave 100,000 papers converted it each time.
        return value.toDateTime().toUTC();
    case AttributeType::URL:
        return value.typeId() == QMetaType::QUrl ? value : QVariant(QUrl(value.toString()));
    case AttributeType::UUID:
        return value.typeId() == QMetaType::QUuid ? value
                                                  : QVariant(QUuid::fromString(value.toString()));
    case AttributeType::Boolean:
        return value.typeId() == QMetaType::Bool ? value : QVariant(value.toBool());
    // The exact meta type is tested, since a plain int must still be narrowed. An int beyond the
    // range wraps: 40000 is stored as -25536.
    case AttributeType::Integer16:
        return value.metaType() == QMetaType::fromType<qint16>()
                   ? value
                   : QVariant::fromValue(qint16(value.toInt()));
    }
    return {};
}

// An absent attribute becomes nullopt here instead of a default-made T, so a getter's caller can
// tell "no text" from an empty text.
template <class T> std::optional<T> optionalOf(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    return value.value<T>();
}

// The way back from optionalOf: nullopt gives the invalid variant, which normalized() passes on as
// "no value", so setting nullopt clears the attribute.
template <class T> QVariant variantOf(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Whether the relationship is to-many on both sides.
bool joinsSets(const EntityDescription& entity, int slot, const ManagedObjectModel& model) {
    // The attribute test has to come first, as relationship() is asked only about slots that are
    // relationships.
    if (entity.isAttributeSlot(slot) || !entity.relationship(slot).isToMany) return false;
    const EntityDescription* other = model.entity(entity.relationship(slot).destinationEntity);
    const int inverse = entity.inverseSlot(slot);
    // A relationship without a known destination entity or without an inverse answers false. The
    // bulk path relies on this: it reads the inverse slot of every member as an ObjectIDSet.
    return other && inverse >= 0 && !other->isAttributeSlot(inverse) &&
           other->relationship(inverse).isToMany;
}

// The objects in ascending ID order, each once, without nulls. A caller's list usually is so
// already (a drop's papers come in the store's order) and is then shared, not copied.
QList<ManagedObject*> ascending(const QList<ManagedObject*>& objects) {
    const auto before = [](const ManagedObject* left, const ManagedObject* right) {
        return left->objectID() < right->objectID();
    };
    // Nulls are looked for first because the comparison dereferences its arguments. The search
    // then finds any neighbours not strictly ascending, so duplicates count as well as disorder:
    // IDs 3, 5, 5 stop at the pair 5, 5 and go on to the sort.
    if (!objects.contains(nullptr) &&
        std::adjacent_find(objects.cbegin(), objects.cend(), std::not_fn(before)) == objects.cend())
        return objects;
    QList<ManagedObject*> sorted;
    sorted.reserve(objects.size());
    for (ManagedObject* object : objects)
        if (object) sorted << object;
    const auto same = [](const ManagedObject* left, const ManagedObject* right) {
        return left->objectID() == right->objectID();
    };
    std::sort(sorted.begin(), sorted.end(), before);
    // std::unique drops only neighbouring repeats, so it depends on the sort before it.
    sorted.erase(std::unique(sorted.begin(), sorted.end(), same), sorted.end());
    return sorted;
}

// The set with the objects' IDs (ascending; none of them in it to add, all of them in it to
// remove) added or taken out, made in one pass: a set appends in order at no cost.
ObjectIDSet changedSet(const ObjectIDSet& set, const QList<ManagedObject*>& objects, bool add) {
    ObjectIDSet result;
    // The exact size of the result, given that no added object is in the set and every removed one
    // is.
    result.reserve(add ? set.size() + objects.size() : set.size() - objects.size());
    auto object = objects.cbegin();
    // A merge of two ascending sequences with one cursor into the objects. Adding 3 and 10 to {2,
    // 5, 9} puts 3 in just before 5 and leaves 10 for the loop after this one. When removing, the
    // cursor moves only on a match, so an ID missing from the set would hold it there and keep the
    // later ones from being removed: taking 4 and 5 out of {2, 5, 9} would remove nothing.
    for (const ManagedObjectID& member : set) {
        for (; add && object != objects.cend() && (*object)->objectID() < member; ++object)
            result.insert((*object)->objectID());
        if (!add && object != objects.cend() && (*object)->objectID() == member) {
            ++object;
            continue;
        }
        result.insert(member);
    }
    for (; add && object != objects.cend(); ++object)
        result.insert((*object)->objectID());
    return result;
}

} // namespace

ManagedObject::~ManagedObject() = default;

int ManagedObject::slotOf(const QString& key) const {
    const int slot = entity_->slot(key);
    // Derived keys have no slot and fail here too. Where assertions are compiled out, the negative
    // slot goes back to the caller.
    Q_ASSERT_X(slot >= 0, "ManagedObject",
               qPrintable(entity_->name() + u'.' + key + QStringLiteral(" is not a stored key")));
    return slot;
}

// The keys come in slot order, not in the order they were written, and a key is listed because its
// slot is marked as written, without its value being compared with an earlier one.
QStringList ManagedObject::changedKeys() const {
    QStringList keys;
    for (int slot = 0; slot < entity_->propertyCount(); ++slot)
        if (state_.isWritten(slot)) keys << entity_->propertyName(slot);
    return keys;
}

// Unlike value(), this does not assert the context's queue; the lock alone covers the read, and
// the result is returned by value so that it can be used after the lock is released.
PropertyValue ManagedObject::primitiveValue(int slot) const {
    ManagedObjectContext::Lock lock(context_->mutex_);
    return context_->readSlot(*this, slot, false);
}

QVariant ManagedObject::value(const QString& key) const {
    context_->assertOnQueue();
    const int slot = entity_->slot(key);
    // A key without a slot can only be a derived one, which is computed from this object before
    // any lock is taken here.
    if (slot < 0) {
        const DerivedKeyDescription* derived = entity_->derivedKey(key);
        Q_ASSERT_X(derived, "ManagedObject::value", qPrintable(key));
        return derived ? derived->value(*this) : QVariant();
    }
    if (!entity_->isAttributeSlot(slot) && entity_->relationship(slot).isToMany) {
        QVariantList list;
        for (ManagedObject* object : objects(key))
            list << QVariant::fromValue(object);
        return list;
    }
    // A to-one without a destination gives a valid variant holding a null pointer, not an invalid
    // variant. object() and objects() take the lock themselves, so it is taken below for
    // attributes only.
    if (!entity_->isAttributeSlot(slot)) return QVariant::fromValue(object(key));
    ManagedObjectContext::Lock lock(context_->mutex_);
    return std::get<QVariant>(context_->readSlot(*this, slot, false));
}

void ManagedObject::setValue(const QString& key, const QVariant& value) {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    if (slot < 0) return;
    // A to-one is passed on before the lock is taken, since setObject() takes it. A variant
    // holding no ManagedObject pointer arrives there as a null destination.
    if (!entity_->isAttributeSlot(slot)) {
        Q_ASSERT(!entity_->relationship(slot).isToMany);
        setObject(key, value.value<ManagedObject*>());
        return;
    }
    ManagedObjectContext::Lock lock(context_->mutex_);
    // Converting before the comparison is what lets equal values be recognised: an int 1 set on a
    // Boolean attribute that holds true becomes true and is then not written again.
    QVariant stored = normalized(entity_->attribute(slot), value);
    // Has to outlive `old`, which may refer into it.
    PropertyValue scratch;
    const auto& old = std::get<QVariant>(context_->peekSlot(*this, slot, scratch));
    if (old.isValid() == stored.isValid() && old == stored) return;
    context_->writeSlot(*this, slot, std::move(stored));
}

void ManagedObjectContext::setValues(const QList<ManagedObject*>& objects, const QString& key,
                                     const QVariant& value, const QString& throughKey) {
    assertOnQueue();
    if (objects.isEmpty()) return;
    // The first object's entity decides the slots for the whole list, so the objects must all be
    // of that entity and of this context.
    const EntityDescription& entity = *objects.first()->entity_;
    const int through = throughKey.isEmpty() ? -1 : entity.slot(throughKey);
    Q_ASSERT(throughKey.isEmpty() || (through >= 0 && !entity.isAttributeSlot(through) &&
                                      !entity.relationship(through).isToMany));
    // With a throughKey, `key` names an attribute of the destination's entity, and the objects in
    // the list only lead to the ones that are written.
    const EntityDescription& holders = through >= 0 ? entity.destination(through) : entity;
    const int slot = holders.slot(key);
    Q_ASSERT(slot >= 0 && holders.isAttributeSlot(slot));
    Lock lock(mutex_);
    // Converted once for the whole list, and copied into each write below because the next holder
    // needs it again.
    const QVariant stored = normalized(holders.attribute(slot), value);
    PropertyValue scratch;
    for (ManagedObject* object : objects) {
        Q_ASSERT(object->context_ == this && object->entity_ == &entity);
        ManagedObject* holder = object;
        if (through >= 0) {
            // `id` may refer into scratch, which the next peekSlot uses again, so it must not be
            // used beyond this block.
            const auto& id = std::get<ManagedObjectID>(peekSlot(*object, through, scratch));
            holder = id.isNull() ? nullptr : vend(materialize(id));
            // An object whose relationship is empty, or whose destination can't be had, is passed
            // over without stopping the rest.
            if (!holder) continue;
        }
        const auto& old = std::get<QVariant>(peekSlot(*holder, slot, scratch));
        // Also covers a destination shared by several objects: the first one writes it, and the
        // others find the value already there.
        if (old.isValid() == stored.isValid() && old == stored) continue;
        writeSlot(*holder, slot, stored);
    }
}

void ManagedObject::setCompactText(const QString& key, const CompactText& value) {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    // The kind of the text decides which attribute type is allowed: an encoded URL goes into a URL
    // attribute, any other kind into a Text one.
    const bool url = value.kind() == CompactText::Kind::EncodedUrl;
    Q_ASSERT(entity_->isAttributeSlot(slot) &&
             entity_->attribute(slot).type == (url ? AttributeType::URL : AttributeType::Text));
    ManagedObjectContext::Lock lock(context_->mutex_);
    PropertyValue scratch;
    const auto& old = std::get<QVariant>(context_->peekSlot(*this, slot, scratch));
    // Only a URL has to be expanded for the comparison, as the old value is a QUrl; a text is
    // compared through its view. An absent old value is always written over, even by an empty
    // text.
    if (old.isValid() &&
        (url ? old == std::get<QVariant>(expanded(value)) : old.toString() == value.view()))
        return;
    // Stored in its compact form, without passing through normalized(); the assertion on the kind
    // takes the place of that conversion.
    context_->writeSlot(*this, slot, value);
}

// Going through value(), this can read a derived key as well, while setText() ends in setValue()
// and takes stored keys only. The same holds for the other typed pairs below.
std::optional<QString> ManagedObject::text(const QString& key) const {
    return optionalOf<QString>(value(key));
}
void ManagedObject::setText(const QString& key, const std::optional<QString>& value) {
    setValue(key, variantOf(value));
}
std::optional<QDateTime> ManagedObject::date(const QString& key) const {
    return optionalOf<QDateTime>(value(key));
}
void ManagedObject::setDate(const QString& key, const std::optional<QDateTime>& value) {
    setValue(key, variantOf(value));
}
std::optional<QUrl> ManagedObject::url(const QString& key) const {
    return optionalOf<QUrl>(value(key));
}
void ManagedObject::setUrl(const QString& key, const std::optional<QUrl>& value) {
    setValue(key, variantOf(value));
}
std::optional<QUuid> ManagedObject::uuid(const QString& key) const {
    return optionalOf<QUuid>(value(key));
}
void ManagedObject::setUuid(const QString& key, const std::optional<QUuid>& value) {
    setValue(key, variantOf(value));
}
// An absent value reads as false, and in integer16() as 0; value() is the way to tell the two
// apart.
bool ManagedObject::boolean(const QString& key) const {
    return value(key).toBool();
}
void ManagedObject::setBoolean(const QString& key, bool value) {
    setValue(key, value);
}
qint16 ManagedObject::integer16(const QString& key) const {
    return qint16(value(key).toInt());
}
void ManagedObject::setInteger16(const QString& key, qint16 value) {
    // fromValue keeps the type qint16, so normalized() hands the variant on without converting it.
    setValue(key, QVariant::fromValue(value));
}

ManagedObject* ManagedObject::object(const QString& key) const {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    ManagedObjectContext::Lock lock(context_->mutex_);
    const ManagedObjectID id = std::get<ManagedObjectID>(context_->readSlot(*this, slot, false));
    if (id.isNull()) return nullptr;
    return context_->vend(context_->materialize(id));
}

void ManagedObject::setObject(const QString& key, ManagedObject* destination) {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    // A null destination is allowed, but one from another context is not.
    Q_ASSERT(!destination || destination->context_ == context_);
    ManagedObjectContext::Lock lock(context_->mutex_);
    context_->setToOne(*this, slot, destination);
}

QList<ManagedObject*> ManagedObject::objects(const QString& key) const {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    ManagedObjectContext::Lock lock(context_->mutex_);
    const ObjectIDSet ids = std::get<ObjectIDSet>(context_->readSlot(*this, slot, false));
    QList<ManagedObjectID> ordered(ids.begin(), ids.end());
    // Makes the order of the result depend on the IDs alone, whatever order the set is walked in.
    std::sort(ordered.begin(), ordered.end());
    QList<ManagedObject*> result;
    result.reserve(ordered.size());
    // Members that can't be turned into objects are left out, so the list may be shorter than
    // objectCount(), which counts the IDs without making objects of them.
    for (const ManagedObjectID& id : ordered)
        if (ManagedObject* object = context_->vend(context_->materialize(id))) result << object;
    return result;
}

qsizetype ManagedObject::objectCount(const QString& key) const {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    ManagedObjectContext::Lock lock(context_->mutex_);
    return std::get<ObjectIDSet>(context_->readSlot(*this, slot, false)).size();
}

bool ManagedObject::containsObject(const QString& key, const ManagedObject* destination) const {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    ManagedObjectContext::Lock lock(context_->mutex_);
    return destination &&
           std::get<ObjectIDSet>(context_->readSlot(*this, slot, false)).contains(destination->id_);
}

void ManagedObject::addObject(const QString& key, ManagedObject* destination) {
    addObjects(key, {destination});
}

void ManagedObject::removeObject(const QString& key, ManagedObject* destination) {
    removeObjects(key, {destination});
}

// The destinations, in ascending ID order and once each, that the set in `slot` lacks (to add)
// or holds (to remove): the objects, not their IDs, are gathered, as a drop on a tag names
// every paper of the library.
QList<ManagedObject*>
ManagedObject::membersToChange(int slot, const QList<ManagedObject*>& destinations, bool add) {
    const QList<ManagedObject*> candidates = ascending(destinations);
    QList<ManagedObject*> members;
    members.reserve(candidates.size());
    PropertyValue scratch;
    const auto& held = std::get<ObjectIDSet>(context_->peekSlot(*this, slot, scratch));
    for (const ManagedObject* candidate : candidates) {
        const ManagedObjectID& id = candidate->objectID();
        // One test for both directions: adding skips an ID already held, removing skips one that
        // is not. Together with the ascending order this gives changedSet() the input it requires.
        if (held.contains(id) == add) continue;
        if (ManagedObject* member = context_->materialize(id)) members << member;
    }
    return members;
}

// Many destinations at once (every paper dropped on a tag) between two to-many sides: each
// change is the same whatever the sides held (a to-one side may take its destination from a
// previous owner, which the context's link sees to), so the set is rebuilt in one pass instead
// of moving its members after each insert or removal, and one undo action takes all of it
// back. Quiet writes (an awakening) go one at a time.
void ManagedObject::addObjects(const QString& key, const QList<ManagedObject*>& destinations) {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    ManagedObjectContext::Lock lock(context_->mutex_);
    if (context_->quiet_ || !joinsSets(*entity_, slot, context_->model())) {
        for (ManagedObject* destination : destinations) {
            Q_ASSERT(destination && destination->context_ == context_);
            if (destination) context_->link(*this, slot, destination->id_);
        }
        return;
    }
    const QList<ManagedObject*> added = membersToChange(slot, destinations, true);
    // Returns before prepareWrite, so a call that changes nothing neither prepares a write nor
    // registers an undo action.
    if (added.isEmpty()) return;
    auto& set = std::get<ObjectIDSet>(context_->prepareWrite(*this, slot));
    set = changedSet(set, added, true);
    const int inverse = entity_->inverseSlot(slot);
    // The relationship is held as a set on each side, so every new member must also receive this
    // object's ID, or the two sides would disagree.
    for (ManagedObject* other : std::as_const(added)) {
        auto& members = std::get<ObjectIDSet>(context_->prepareWrite(*other, inverse));
        members.reserve(members.size() + 1);
        members.insert(id_);
    }
    // The action takes back only what was really added: with 2 and 3 added to a set holding 1 and
    // 2, undo removes 3 and leaves 2. It keeps plain pointers, so this object and the members have
    // to live as long as the action.
    if (context_->undoManager_ && !context_->pushing_)
        context_->registerUndo([target = this, key, added] { target->removeObjects(key, added); });
}

void ManagedObject::removeObjects(const QString& key, const QList<ManagedObject*>& destinations) {
    context_->assertOnQueue();
    const int slot = slotOf(key);
    ManagedObjectContext::Lock lock(context_->mutex_);
    if (context_->quiet_ || !joinsSets(*entity_, slot, context_->model())) {
        for (ManagedObject* destination : destinations)
            if (destination) context_->unlink(*this, slot, destination->id_);
        return;
    }
    // Worked out before the set is changed, as it compares the destinations with what the set
    // holds now.
    const QList<ManagedObject*> removed = membersToChange(slot, destinations, false);
    if (removed.isEmpty()) return;
    auto& set = std::get<ObjectIDSet>(context_->prepareWrite(*this, slot));
    set = changedSet(set, removed, false);
    const int inverse = entity_->inverseSlot(slot);
    for (ManagedObject* other : std::as_const(removed))
        std::get<ObjectIDSet>(context_->prepareWrite(*other, inverse)).remove(id_);
    // The mirror of the action in addObjects(): only members that were really taken out are put
    // back. Run as an undo, each method goes through the same path and can register the other in
    // turn.
    if (context_->undoManager_ && !context_->pushing_)
        context_->registerUndo([target = this, key, removed] { target->addObjects(key, removed); });
}

} // namespace platform
