#pragma once

#include "platform/store/ColumnCondition.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace platform {

class EntityDescription;
class ManagedObject;

// A condition on objects, built in code as a tree and evaluated in memory.
//
// Key paths: attribute, to-one relationship or derived key names joined by "." (through
// to-one relationships); a final "@count" counts a to-many relationship, a final "length"
// measures a text; "self" is the object itself. A path through an absent to-one is absent.
//
// Comparisons with an absent value are false, except the nil tests; NOT inverts the whole
// result. Texts fold case with CaseInsensitive ([c]) and accents with DiacriticInsensitive
// ([d]), both as TextFold does, so a search here and its highlighting agree. URL attributes
// compare by their text with a URL or a text; UUID attributes compared with a text parse it
// as a UUID in any letter case. Objects compare by object ID (a
// ManagedObject* argument is taken as its ID). MATCHES is an ICU expression that must match
// the whole text; an invalid pattern matches nothing (and is logged by Regex).
class Predicate {
public:
    enum class Operator {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Contains,
        BeginsWith,
        EndsWith,
        Matches,
        In, // the value is a QVariantList
    };
    enum Option { CaseInsensitive = 0x1, DiacriticInsensitive = 0x2 };
    Q_DECLARE_FLAGS(Options, Option)

    // TRUEPREDICATE: matches every object.
    Predicate();

    static Predicate compare(const QString& keyPath, Operator op, const QVariant& value,
                             Options options = {});
    static Predicate equal(const QString& keyPath, const QVariant& value, Options options = {}) {
        return compare(keyPath, Operator::Equal, value, options);
    }
    static Predicate isNil(const QString& keyPath);
    static Predicate isNotNil(const QString& keyPath);
    // "%@ IN tags": the object is a member of the to-many relationship at the key path.
    static Predicate objectIn(const ManagedObject* object, const QString& toManyKeyPath);
    // SUBQUERY(tags, $x, <condition on $x>).@count != 0: some member of the to-many matches.
    static Predicate any(const QString& toManyKeyPath, const Predicate& condition);
    static Predicate all(const QList<Predicate>& predicates);    // AND; empty matches everything
    static Predicate either(const QList<Predicate>& predicates); // OR; empty matches nothing
    static Predicate negation(const Predicate& predicate);
    static Predicate constant(bool value);

    bool evaluate(const ManagedObject& object) const;
    // Evaluates with "self" bound to a plain value, e.g. a MATCHES test of a text.
    bool evaluateWithValue(const QVariant& self) const;

    // The text form for log lines, in the platform's format style: label == "x".
    QString predicateFormat() const;

    struct Node;

private:
    friend class ManagedObjectContext;
    friend class SortDescriptor;
    explicit Predicate(std::shared_ptr<const Node> node)
        : node_(std::move(node)) {}
    // With `saved`, stored properties are read as saved (see FetchRequest).
    bool evaluate(const ManagedObject& object, bool saved) const;
    // For threads beside the object's own while that one holds the context's lock: reads what
    // the context holds in place and loads nothing. Nothing when that was not enough.
    std::optional<bool> evaluateInPlace(const ManagedObject& object, bool saved = false) const;
    // Whether evaluateInPlace can decide for objects of the entity: attribute paths and to-many
    // sets reached through to-one steps (no derived keys, "@count" or "length").
    bool readsInPlace(const EntityDescription& entity) const;
    // The slot paths (KeyPath::attributeSlots) of the attributes its conditions read, from
    // `entity`: what a filter can read ahead.
    std::vector<std::vector<int>> attributeSlotPaths(const EntityDescription& entity) const;
    // The same condition over the entity's columns, when it only tests attributes of the
    // object itself for nil: a stored row meets it exactly when the object loaded from it
    // would. Nothing for any other condition.
    std::optional<ColumnCondition> columnCondition(const EntityDescription& entity) const;
    // The slot and value when the whole condition is an exact equality of an attribute the
    // entity keeps an index on (a UUID with a QUuid, a text with a QString): the store then
    // finds the saved rows that may match. Nothing for any other condition.
    std::optional<std::pair<int, QVariant>> indexedEquality(const EntityDescription& entity) const;
    std::shared_ptr<const Node> node_;
};

Predicate operator&&(const Predicate& left, const Predicate& right);
Predicate operator||(const Predicate& left, const Predicate& right);
Predicate operator!(const Predicate& predicate);

Q_DECLARE_OPERATORS_FOR_FLAGS(Predicate::Options)

} // namespace platform
