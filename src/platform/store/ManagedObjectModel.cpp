/*
 * Builds the schema the object store works from and resolves it into slot-numbered tables.
 * Entities are declared first through chained add calls, which mostly just append to lists.
 * finish() then turns the names into slots, destination pointers, inverse slots and key masks,
 * throwing StoreError on a name it cannot resolve. Those tables stay empty until it runs, so
 * look-ups by slot or entity name belong after it. Later reads change nothing but a small cache of
 * atomics in each entity.
 */
#include "platform/store/ManagedObjectModel.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/StoreError.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

EntityDescription::EntityDescription(QString name)
    : name_(std::move(name)) {
    // Incremented before use, so the first serial is 1 and 0 is never given out.
    static std::atomic<quint64> made{0};
    serial_ = ++made;
}

EntityDescription& EntityDescription::addAttribute(AttributeDescription attribute) {
    // Only a required Boolean or Integer16 gets a zero value here. A required attribute of another
    // type keeps an invalid default unless the caller supplies one.
    if (!attribute.defaultValue.isValid() && !attribute.isOptional) {
        switch (attribute.type) {
        case AttributeType::Boolean:
            attribute.defaultValue = false;
            break;
        case AttributeType::Integer16:
            attribute.defaultValue = QVariant::fromValue(qint16(0));
            break;
        default:
            break;
        }
    }
    attributes_.append(std::move(attribute));
    return *this;
}

EntityDescription& EntityDescription::addRelationship(RelationshipDescription relationship) {
    relationships_.append(std::move(relationship));
    return *this;
}

EntityDescription& EntityDescription::addIndex(const QString& attribute) {
    // Looks only at attributes added so far, so an attribute must be added before its index; a
    // relationship's name is refused too.
    if (!std::any_of(attributes_.cbegin(), attributes_.cend(),
                     [&](const AttributeDescription& a) { return a.name == attribute; }))
        throw StoreError(StoreError::Code::InvalidRequest,
                         QStringLiteral("No attribute \"%1\" to index").arg(attribute));
    indexed_ << attribute;
    return *this;
}

EntityDescription& EntityDescription::addDerivedKey(DerivedKeyDescription key) {
    derivedKeys_.append(std::move(key));
    return *this;
}

EntityDescription& EntityDescription::setFactory(Factory factory) {
    factory_ = std::move(factory);
    return *this;
}

int EntityDescription::slot(const QString& key) const {
    constexpr quint64 placeBits = (quint64(1) << 48) - 1;
    const auto place = quint64(quintptr(key.constData()));
    // The low four bits of the address are dropped before choosing one of the 64 entries. Keys
    // that land on the same entry simply overwrite each other.
    std::atomic<quint64>& recent = recentSlots_[(place >> 4) % recentSlots_.size()];
    // Slot 3 is stored as 4 in the top 16 bits, so an entry of 0 can only mean empty. Relaxed
    // order is enough because the whole entry is one word and publishes no other data.
    if (const quint64 entry = recent.load(std::memory_order_relaxed);
        entry && (entry & placeBits) == place) {
        const int found = int(entry >> 48) - 1;
        // The address alone proves nothing: addDependency looks up temporary strings whose memory
        // may be reused, and a shorter key may start at the same place.
        const QString& name = propertyName(found);
        if (name.size() == key.size() &&
            std::memcmp(name.constData(), key.constData(), size_t(key.size()) * sizeof(QChar)) == 0)
            return found;
    }
    const int found = slots_.value(key, -1);
    // Misses are not cached, and an address wider than 48 bits is left out because it would spill
    // into the slot's bits.
    if (found >= 0 && place <= placeBits)
        recent.store(place | (quint64(found + 1) << 48), std::memory_order_relaxed);
    return found;
}

// The slot must be in range. The -1 that slot() returns for an unknown key would index the
// relationships with a negative number.
const QString& EntityDescription::propertyName(int slot) const {
    return isAttributeSlot(slot) ? attributes_[slot].name : relationship(slot).name;
}

const DerivedKeyDescription* EntityDescription::derivedKey(const QString& name) const {
    for (const DerivedKeyDescription& key : derivedKeys_)
        if (key.name == name) return &key;
    return nullptr;
}

// A binary search that does not check for a match: an absent name would give the number of its
// neighbour, so callers pass only names already in keyNames_.
int EntityDescription::keyNumber(const QString& name) const {
    return int(std::lower_bound(keyNames_.begin(), keyNames_.end(), name) - keyNames_.begin());
}

std::unique_ptr<ManagedObject> EntityDescription::makeObject() const {
    return factory_ ? factory_() : std::make_unique<ManagedObject>();
}

EntityDescription& ManagedObjectModel::addEntity(const QString& name) {
    // Each entity has its own allocation, so references returned earlier stay valid as the vector
    // grows.
    entities_.push_back(std::make_unique<EntityDescription>(name));
    entities_.back()->index_ = int(entities_.size() - 1);
    return *entities_.back();
}

void ManagedObjectModel::finish() {
    if (finished_) return;
    const auto invalid = [](const QString& why) {
        throw StoreError(StoreError::Code::InvalidRequest, why);
    };
    // All names are entered before any relationship is resolved, so entities may refer to each
    // other in any order of declaration.
    for (const auto& entity : entities_)
        byName_.insert(entity->name(), entity.get());
    for (const auto& entity : entities_) {
        ordered_.append(entity.get());
        entity->slots_.clear();
        for (int slot = 0; slot < entity->propertyCount(); ++slot)
            entity->slots_.insert(entity->propertyName(slot), slot);
        entity->destinations_.fill(nullptr, entity->propertyCount());
        entity->inverseSlots_.fill(-1, entity->propertyCount());
        for (int slot = int(entity->attributes_.size()); slot < entity->propertyCount(); ++slot) {
            const RelationshipDescription& relationship = entity->relationship(slot);
            const EntityDescription* destination = byName_.value(relationship.destinationEntity);
            if (!destination)
                invalid(
                    QStringLiteral("%1.%2 names the unknown entity %3")
                        .arg(entity->name(), relationship.name, relationship.destinationEntity));
            // Slots count attributes first: with 3 attributes in the destination and the match at
            // relationship 1, the inverse slot is 4. Both sides must name each other; a
            // relationship to its own entity may be its own inverse.
            const int inverse = int(destination->attributes_.size()) + [&] {
                for (int i = 0; i < destination->relationships_.size(); ++i)
                    if (destination->relationships_[i].name == relationship.inverseName &&
                        destination->relationships_[i].inverseName == relationship.name &&
                        destination->relationships_[i].destinationEntity == entity->name())
                        return i;
                invalid(QStringLiteral("%1.%2 has no matching inverse")
                            .arg(entity->name(), relationship.name));
                // Not reached, since invalid() throws.
                return -1;
            }();
            entity->destinations_[slot] = destination;
            entity->inverseSlots_[slot] = inverse;
        }
    }
    // Every entity is sized and numbered before the next pass, because one entity's derived key
    // may write into the tables of another.
    for (const auto& entity : entities_) {
        entity->affects_.fill({}, entity->propertyCount());
        entity->affectsAcross_.fill({}, entity->propertyCount());
        QStringList& names = entity->keyNames_;
        names.clear();
        for (int slot = 0; slot < entity->propertyCount(); ++slot)
            names.append(entity->propertyName(slot));
        for (const DerivedKeyDescription& key : entity->derivedKeys_)
            names.append(key.name);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    for (const auto& entity : entities_)
        for (const DerivedKeyDescription& key : entity->derivedKeys_)
            for (const QString& source : key.affectedBy)
                addDependency(*entity, key.name, source);
    // Runs last, since the masks copy affects_, which is complete only once every dependency has
    // been added.
    for (const auto& entity : entities_) {
        entity->changes_.fill({}, entity->propertyCount());
        for (int slot = 0; slot < entity->propertyCount(); ++slot) {
            KeyMask& mask = entity->changes_[slot];
            mask.insert(entity->keyNumber(entity->propertyName(slot)));
            for (const QString& derived : entity->affects_[slot])
                mask.insert(entity->keyNumber(derived));
        }
    }
    finished_ = true;
}

// Walks the path from the entity; every property on it affects the key: the first step on
// this entity's own objects, each later step on the objects that lead back here through the
// inverses of the steps before it.
void ManagedObjectModel::addDependency(EntityDescription& entity, const QString& key,
                                       const QString& path) {
    const QStringList steps = path.split(u'.');
    EntityDescription* current = &entity;
    QList<int> inversePath;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const int slot = current->slot(steps[i]);
        const bool last = i + 1 == steps.size();
        // Derived keys have no slot, so a path cannot pass through or end at one. Only the last
        // step may be an attribute.
        if (slot < 0 || (!last && current->isAttributeSlot(slot)))
            throw StoreError(StoreError::Code::InvalidRequest,
                             QStringLiteral("%1.%2 depends on \"%3\", which leads nowhere")
                                 .arg(entity.name(), key, path));
        if (inversePath.isEmpty()) {
            // Paths such as "tags.label" and "tags.color" share their first step, which must list
            // the key once.
            if (!current->affects_[slot].contains(key)) current->affects_[slot].append(key);
        } else {
            QList<DependentKeys>& across = current->affectsAcross_[slot];
            // Equal inverse paths from the same slot lead to the same entity, so their keys can
            // share one mask numbered in that entity.
            auto same = std::find_if(across.begin(), across.end(), [&](const DependentKeys& d) {
                return d.inversePath == inversePath;
            });
            if (same == across.end()) {
                across.append(DependentKeys{inversePath, {}});
                same = across.end() - 1;
            }
            same->keyMask.insert(entity.keyNumber(key));
        }
        if (last) break;
        // Prepended because the way back runs in reverse: for "a.b.c", a change of c follows the
        // inverse of b, then that of a.
        inversePath.prepend(current->inverseSlot(slot));
        // destination() gives a const entity; its index fetches the one that can be written to.
        current = entities_[current->destination(slot).index()].get();
    }
}

// Null for an unknown name.
const EntityDescription* ManagedObjectModel::entity(const QString& name) const {
    return byName_.value(name);
}

} // namespace platform
