/*
 * Builds conditions on stored objects as trees of shared nodes, then evaluates them in memory or
 * prints them as text. The static factories fill a Node and wrap it; the public calls pass the
 * tree to recursive Node methods with a Subject, either an object or a plain value. Key paths are
 * resolved to slots, cached for the first entity met, with a slower read by key path as fallback.
 * Values go through compare, and texts on to compareText, which expects its right side already
 * folded. One Reading accompanies the whole walk, taking the saved and in-place modes in and
 * bringing a missed flag out.
 */
#include "platform/store/Predicate.h"

#include "platform/store/FoldedSearch.h"
#include "platform/store/KeyPath.h"
#include "platform/store/ManagedObject.h"
#include "platform/text/Regex.h"
#include "platform/text/TextFold.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace platform {

namespace {

TextFold::Options foldOptions(Predicate::Options options) {
    TextFold::Options result;
    if (options & Predicate::CaseInsensitive) result |= TextFold::CaseInsensitive;
    if (options & Predicate::DiacriticInsensitive) result |= TextFold::DiacriticInsensitive;
    return result;
}

// Without options the text comes back unchanged, so an exact comparison sees the characters as
// given.
QString fold(const QString& text, Predicate::Options options) {
    return options ? TextFold::folded(text, foldOptions(options)) : text;
}

// Backslashes are doubled before quotes are escaped; the other order would double the backslashes
// just added for the quotes. The text a"b comes out as "a\"b".
QString quotedText(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

QString formatValue(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("nil");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    case QMetaType::QDateTime: {
        // Seconds since 2001-01-01 UTC, the platform's reference date.
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // One day after the reference, 86400000 ms, becomes 86400 and prints as CAST(86400.000000,
        // "NSDate"). Earlier dates give negative seconds.
        const double seconds = reference.msecsTo(value.toDateTime()) / 1000.0;
        return QStringLiteral("CAST(%1, \"NSDate\")").arg(seconds, 0, 'f', 6);
    }
    case QMetaType::QUrl:
        return quotedText(value.toUrl().toString());
    case QMetaType::QUuid:
        return quotedText(value.toUuid().toString(QUuid::WithoutBraces).toUpper());
    case QMetaType::QVariantList: {
        QStringList items;
        // Items are formatted by the same rules, so a list of 1 and the text a prints as {1, "a"},
        // and an invalid item prints as nil.
        for (const QVariant& item : value.toList())
            items << formatValue(item);
        return u'{' + items.join(QStringLiteral(", ")) + u'}';
    }
    default:
        break;
    }
    // This type's id is assigned when it is registered at run time, so it cannot be a case label
    // above. IDs print without quotes; whatever type is left prints as quoted text.
    if (value.canConvert<ManagedObjectID>() && value.typeId() == qMetaTypeId<ManagedObjectID>())
        return value.value<ManagedObjectID>().uriRepresentation();
    return quotedText(value.toString());
}

// Object arguments are kept as their IDs, which stay valid in every context.
QVariant argument(const QVariant& value) {
    // The type must be exactly ManagedObject*: a QVariant made from a pointer to a subclass has
    // another type id and passes through unchanged. A null pointer becomes an invalid value, which
    // compare() turns into a nil test for Equal and NotEqual.
    if (value.typeId() == qMetaTypeId<ManagedObject*>()) {
        const ManagedObject* object = value.value<ManagedObject*>();
        return object ? QVariant::fromValue(object->objectID()) : QVariant();
    }
    // Lists are converted item by item for IN. A null object in the list becomes an invalid item,
    // which equals nothing.
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList items;
        for (const QVariant& item : value.toList())
            items << argument(item);
        return items;
    }
    return value;
}

} // namespace

// One condition of the tree. `kind` decides which other fields count: path and value for the
// leaves, children for And, Or, Not and Any. Factories fill a node before wrapping it as const;
// after that only `resolved` changes, which lets copies of a Predicate share it.
struct Predicate::Node {
    enum class Kind { Constant, Comparison, IsNil, IsNotNil, ObjectIn, Any, And, Or, Not };
    // The defaults make a fresh node a Constant that is true, which the default constructor and
    // constant() build on.
    Kind kind = Kind::Constant;
    bool constant = true;
    // The path as written, kept for format(); evaluation uses the split `path`.
    QString keyPath;
    QStringList path;
    Operator op = Operator::Equal;
    // The value before folding, for format() and indexedEquality(). Conditions compare with
    // `foldedValue` instead, while ObjectIn keeps its wanted ID here.
    QVariant value;
    QVariant foldedValue; // texts folded once, as the options ask
    Options options;
    // Any and Not read children[0] without checking, so their factories must put exactly one
    // predicate here. And and Or take a list of any length.
    QList<Predicate> children;
    // Set when the operator is Matches; compareText() dereferences it for that operator without
    // checking.
    std::optional<Regex> regex;
    // The key path as slots, resolved at the first object it meets: a filter evaluates the
    // same condition on many objects of one entity.
    struct Slots {
        quint64 entity = 0;     // the entity's serial
        std::vector<int> steps; // empty when the path is not a plain attribute path (or, for
                                // ANY and IN, a to-one path to a to-many relationship)
        const EntityDescription* members = nullptr; // ANY and IN: the members' entity
    };
    // Owned by the node and set at most once, from null to the first entity's slots. Since it is
    // not replaced afterwards, other threads may keep references into it for as long as the node
    // lives.
    mutable std::atomic<const Slots*> resolved{nullptr};

    Node() = default;
    // Copying would leave two nodes deleting the same `resolved` pointer.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() { delete resolved.load(); }

    // What a condition is tested on: `object`, or `self` when `object` is null. `reading` is set
    // in both cases, and members visited by Any get the same one, so a miss deep in the tree is
    // seen at the top.
    struct Subject {
        const ManagedObject* object = nullptr;
        const QVariant* self = nullptr;
        KeyPath::Reading* reading = nullptr;
    };

    bool evaluate(const Subject& subject) const;
    // The attribute a comparison or nil test reads, through the resolved slots. Sets `inSlots`
    // false when the path is not a plain attribute path (then leftValue reads it).
    const PropertyValue* slotValue(const Subject& subject, PropertyValue& copy,
                                   bool& inSlots) const;
    bool compareCompact(const CompactText& left) const;
    // Whether the condition reads only attributes through to-one steps from the entity, which
    // the in-place reading of other threads covers.
    bool readsInPlace(const EntityDescription& entity) const;
    void collectSlotPaths(const EntityDescription& entity,
                          std::vector<std::vector<int>>& paths) const;
    std::optional<ColumnCondition> columnCondition(const EntityDescription& entity) const;
    bool evaluateMembers(const Subject& subject) const;
    bool compare(const QVariant& left, const QVariant& right) const {
        return compare(left, right, op);
    }
    bool compare(const QVariant& left, const QVariant& right, Operator op) const;
    bool compareText(const QString& left, const QString& right, Operator op) const;
    QVariant leftValue(const Subject& subject) const;
    const Slots& slotsFor(const EntityDescription& entity) const;
    QString format(const QString& prefix) const;
};

// The slow read, for paths that have no slots. With a plain value as subject only "self" or "SELF"
// gives something; other paths are absent, so comparisons on them are false.
QVariant Predicate::Node::leftValue(const Subject& subject) const {
    if (!subject.object)
        return path.size() == 1 &&
                       (path[0] == QLatin1String("self") || path[0] == QLatin1String("SELF"))
                   ? *subject.self
                   : QVariant();
    // Reading by key path is not allowed in this mode. The empty result stands for "unknown", and
    // evaluateInPlace() drops the final answer because of the flag.
    if (subject.reading->inPlaceOnly) {
        subject.reading->missed = true;
        return {};
    }
    return KeyPath::value(*subject.object, path, subject.reading->saved);
}

// A null result has two meanings, told apart by `inSlots`: false sends the caller to leftValue(),
// true means the path was resolved but there is no value.
const PropertyValue* Predicate::Node::slotValue(const Subject& subject, PropertyValue& copy,
                                                bool& inSlots) const {
    inSlots = false;
    if (!subject.object) return nullptr;
    const Slots& slotPath = slotsFor(subject.object->entity());
    if (slotPath.steps.empty()) return nullptr;
    inSlots = true;
    return KeyPath::attribute(*subject.object, slotPath.steps, *subject.reading, copy);
}

// Checks the tree against the entity without reading an object. One child that cannot be read in
// place rules out the whole And, Or or Not, because evaluation may reach it.
bool Predicate::Node::readsInPlace(const EntityDescription& entity) const {
    switch (kind) {
    case Kind::Constant:
        return true;
    case Kind::Comparison:
    case Kind::IsNil:
    case Kind::IsNotNil:
        return !slotsFor(entity).steps.empty();
    case Kind::ObjectIn:
        return !slotsFor(entity).steps.empty();
    case Kind::Any: {
        const Slots& slotPath = slotsFor(entity);
        // The condition inside Any is checked against the members' entity, not the owner's.
        // `members` is dereferenced only after the steps prove non-empty.
        return !slotPath.steps.empty() && children[0].node_->readsInPlace(*slotPath.members);
    }
    case Kind::And:
    case Kind::Or:
    case Kind::Not:
        for (const Predicate& child : children)
            if (!child.node_->readsInPlace(entity)) return false;
        return true;
    }
    return false;
}

// Equal paths are added once: label CONTAINS "a" OR label CONTAINS "b" yields a single path. The
// linear search relies on a condition naming few attributes. Conditions on to-many relationships
// add nothing, since their inner paths start from another entity.
void Predicate::Node::collectSlotPaths(const EntityDescription& entity,
                                       std::vector<std::vector<int>>& paths) const {
    switch (kind) {
    case Kind::Comparison:
    case Kind::IsNil:
    case Kind::IsNotNil:
        if (const std::vector<int>& steps = slotsFor(entity).steps;
            !steps.empty() && std::find(paths.begin(), paths.end(), steps) == paths.end())
            paths.push_back(steps);
        return;
    case Kind::And:
    case Kind::Or:
    case Kind::Not:
        for (const Predicate& child : children)
            child.node_->collectSlotPaths(entity, paths);
        return;
    case Kind::Constant:
    case Kind::ObjectIn:
    case Kind::Any:
        return;
    }
}

std::optional<ColumnCondition>
Predicate::Node::columnCondition(const EntityDescription& entity) const {
    using C = ColumnCondition::Kind;
    ColumnCondition made;
    switch (kind) {
    case Kind::Constant:
        made.constant = constant;
        return made;
    case Kind::IsNil:
    case Kind::IsNotNil:
        // An absent attribute is a NULL column, and a present one is not (PersistentStore).
        made.kind = kind == Kind::IsNil ? C::IsNil : C::IsNotNil;
        // Only a single key can name a column of this entity. A longer path gets -1, meant for the
        // check below to refuse.
        made.slot = path.size() == 1 ? entity.slot(path[0]) : -1;
        if (!entity.isAttributeSlot(made.slot)) return std::nullopt;
        return made;
    case Kind::And:
    case Kind::Or:
    case Kind::Not:
        made.kind = kind == Kind::And ? C::And : kind == Kind::Or ? C::Or : C::Not;
        for (const Predicate& child : children) {
            std::optional<ColumnCondition> part = child.node_->columnCondition(entity);
            // One part without a column form voids the whole condition. Leaving it out would
            // change the answer: an And would let more rows through, an Or fewer.
            if (!part) return std::nullopt;
            made.children.push_back(*std::move(part));
        }
        return made;
    case Kind::Comparison:
    case Kind::ObjectIn:
    case Kind::Any:
        break;
    }
    return std::nullopt;
}

// Returns slots for the entity, from the node's cache when the serial matches. The reference may
// point to a buffer shared by all nodes on this thread, so finish with it before calling
// slotsFor() again, directly or by evaluating a child.
const Predicate::Node::Slots& Predicate::Node::slotsFor(const EntityDescription& entity) const {
    // The acquire pairs with the release in the exchange below, so a thread that sees the pointer
    // also sees the finished Slots behind it.
    const Slots* known = resolved.load(std::memory_order_acquire);
    if (known && known->entity == entity.serial()) return *known;
    auto made = std::make_unique<Slots>(Slots{entity.serial(), {}, nullptr});
    // These two kinds need a path that ends at a to-many relationship, and its members' entity;
    // the others need one that ends at an attribute.
    if (kind == Kind::Any || kind == Kind::ObjectIn)
        made->steps = KeyPath::toManySlots(entity, path, &made->members);
    else
        made->steps = KeyPath::attributeSlots(entity, path);
    if (known) {
        // Another entity than the first: resolved each time (not a filter's common case).
        thread_local Slots other;
        other = std::move(*made);
        return other;
    }
    // Publishes the slots only if the cache is still empty. The winner gives up ownership to the
    // node; a loser's copy is freed by its unique_ptr. The retry then finds a non-null cache, so
    // it ends there, even if the other thread resolved a different entity.
    const Slots* expected = nullptr;
    if (resolved.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return slotsFor(entity); // another thread resolved it first
}

// Walks the tree depth first, stopping And at the first false child and Or at the first true one.
// With no children And is true and Or is false.
bool Predicate::Node::evaluate(const Subject& subject) const {
    switch (kind) {
    case Kind::Constant:
        return constant;
    case Kind::IsNil:
    case Kind::IsNotNil: {
        PropertyValue copy;
        bool inSlots = false;
        const PropertyValue* held = slotValue(subject, copy, inSlots);
        // A compact text counts as present without being decoded, even an empty one. A QVariant
        // counts only if valid.
        const bool present = inSlots ? held && (std::holds_alternative<CompactText>(*held) ||
                                                std::get<QVariant>(*held).isValid())
                                     : leftValue(subject).isValid();
        return kind == Kind::IsNil ? !present : present;
    }
    case Kind::Comparison: {
        PropertyValue copy;
        bool inSlots = false;
        const PropertyValue* left = slotValue(subject, copy, inSlots);
        if (inSlots) {
            // An absent attribute fails every operator, NotEqual included.
            if (!left) return false;
            if (const auto* compact = std::get_if<CompactText>(left))
                return compareCompact(*compact);
            return compare(std::get<QVariant>(*left), foldedValue);
        }
        return compare(leftValue(subject), foldedValue);
    }
    case Kind::ObjectIn:
    case Kind::Any:
        return evaluateMembers(subject);
    case Kind::And:
        for (const Predicate& child : children)
            if (!child.node_->evaluate(subject)) return false;
        return true;
    case Kind::Or:
        for (const Predicate& child : children)
            if (child.node_->evaluate(subject)) return true;
        return false;
    case Kind::Not:
        // Absence makes this differ from the opposite operator: with x absent, x != 1 is false,
        // but NOT x == 1 is true because the inner comparison is false.
        return !children[0].node_->evaluate(subject);
    }
    return false;
}

// The to-many set is read where the context holds it and its members are found by key, in ID
// order: a tag condition runs on every paper of a search, and copying each set into a list of
// objects cost more than the condition.
bool Predicate::Node::evaluateMembers(const Subject& subject) const {
    // A plain value has no members, so both kinds are false for it.
    if (!subject.object) return false;
    KeyPath::Reading& reading = *subject.reading;
    const Slots& slotPath = slotsFor(subject.object->entity());
    if (slotPath.steps.empty()) {
        // Not a plain path to a to-many: members() reads it, or says why it cannot.
        if (reading.inPlaceOnly) {
            reading.missed = true;
            return false;
        }
        const QList<ManagedObject*> members =
            KeyPath::members(*subject.object, path, reading.saved);
        // Membership is decided by object ID, not by pointer, since the wanted object was reduced
        // to its ID when the predicate was built.
        if (kind == Kind::ObjectIn) {
            const ManagedObjectID wanted = value.value<ManagedObjectID>();
            for (const ManagedObject* member : members)
                if (member->objectID() == wanted) return true;
            return false;
        }
        // Each member becomes the subject of the inner condition, whose key paths therefore start
        // at the member.
        for (const ManagedObject* member : members)
            if (children[0].node_->evaluate({member, nullptr, subject.reading})) return true;
        return false;
    }
    PropertyValue copy;
    const PropertyValue* held = KeyPath::attribute(*subject.object, slotPath.steps, reading, copy);
    if (!held) return false;
    // std::get throws if the property holds something else, so this relies on toManySlots() giving
    // steps only for paths that end in a to-many set.
    const ObjectIDSet& ids = std::get<ObjectIDSet>(*held);
    if (kind == Kind::ObjectIn) {
        const ManagedObjectID wanted = value.value<ManagedObjectID>();
        // Being in the set is not enough: the member must also be found as an object, as in the
        // loop below. The cheap set lookup comes first.
        return ids.contains(wanted) && KeyPath::member(*subject.object, wanted, reading);
    }
    for (const ManagedObjectID& id : ids) {
        const ManagedObject* member = KeyPath::member(*subject.object, id, reading);
        // Once a member could not be read in place the answer is unknown, so visiting the rest
        // would be wasted work. A null member without a miss is merely skipped.
        if (reading.missed) return false;
        if (member && children[0].node_->evaluate({member, nullptr, subject.reading})) return true;
    }
    return false;
}

// A text held compactly is searched as it is held; other tests see it decoded.
bool Predicate::Node::compareCompact(const CompactText& left) const {
    if (left.kind() != CompactText::Kind::Text)
        return compare(std::get<QVariant>(expanded(left)), foldedValue);
    // Only a single text can take the direct route below. Lists and values of other types go
    // through compare(), which sorts out the types.
    if (foldedValue.typeId() != QMetaType::QString || op == Operator::In)
        return compare(QVariant(left.toString()), foldedValue);
    // The type was checked just above, so the QString inside the QVariant can be used by
    // reference, without a copy for each object.
    const QString& term = *static_cast<const QString*>(foldedValue.constData());
    // Tries the search on the undecoded text first. An empty optional means it gave no answer, not
    // that there was no match, so the text is then decoded and compared normally.
    if (op == Operator::Contains && options)
        if (const std::optional<bool> quick =
                FoldedSearch::contains(left.view(), term, bool(options & CaseInsensitive)))
            return *quick;
    // One buffer per thread, as for folding.
    thread_local QString decoded;
    // This buffer must stay separate from the one in compareText(), which folds from this text
    // into its own.
    left.decodeInto(decoded);
    return compareText(decoded, term, op);
}

// Folds `left` here but takes `right` as already folded. A caller passing an unfolded right side
// would miss matches: with CaseInsensitive, "ABC" is looked at as "abc" and would not equal a raw
// "ABC".
bool Predicate::Node::compareText(const QString& left, const QString& right, Operator op) const {
    // Handled before folding, and `right` is ignored: the pattern is already in `regex`, which
    // deals with letter case through its own option. Only accents are folded in the subject, to
    // agree with the pattern.
    if (op == Operator::Matches) {
        if (!regex->isValid()) return false;
        return regex->matchesWhole(
            (options & DiacriticInsensitive) ? fold(left, DiacriticInsensitive) : left);
    }
    if (op == Operator::Contains && options)
        if (const std::optional<bool> quick =
                FoldedSearch::contains(left, right, bool(options & CaseInsensitive)))
            return *quick;
    // Folding reuses one buffer per thread: a search folds every text it looks at.
    thread_local QString folded;
    // The view points either into `left` or into the thread's buffer, so nothing may fold on this
    // thread until the switch is done.
    QStringView subject = left;
    if (options) {
        TextFold::foldInto(left, foldOptions(options), folded);
        subject = folded;
    }
    const QString& other = right; // folded when the predicate was built
    switch (op) {
    case Operator::Equal:
    case Operator::In:
        return subject == other;
    case Operator::NotEqual:
        return subject != other;
    // Order is by UTF-16 code unit, not by language: without options "Z" (0x5A) sorts before "a"
    // (0x61).
    case Operator::Less:
        return subject < other;
    case Operator::LessOrEqual:
        return subject <= other;
    case Operator::Greater:
        return subject > other;
    case Operator::GreaterOrEqual:
        return subject >= other;
    case Operator::Contains:
        return subject.contains(other);
    case Operator::BeginsWith:
        return subject.startsWith(other);
    case Operator::EndsWith:
        return subject.endsWith(other);
    case Operator::Matches:
        break;
    }
    return false;
}

// The left value's type picks the rule, and a right value that does not fit it gives false, for
// NotEqual too. `op` is a parameter rather than the node's own so that IN can reuse this with
// Equal.
bool Predicate::Node::compare(const QVariant& left, const QVariant& right, Operator op) const {
    if (!left.isValid() || !right.isValid()) return false;
    // True when one item equals the left value. An empty list therefore matches nothing.
    if (op == Operator::In) {
        for (const QVariant& item : right.toList())
            if (compare(left, item, Operator::Equal)) return true;
        return false;
    }
    // Shared by dates and numbers. Text operators such as Contains end in the default branch and
    // are false for them.
    const auto ordered = [op](auto a, auto b) {
        switch (op) {
        case Operator::Equal:
        case Operator::In:
            return a == b;
        case Operator::NotEqual:
            return a != b;
        case Operator::Less:
            return a < b;
        case Operator::LessOrEqual:
            return a <= b;
        case Operator::Greater:
            return a > b;
        case Operator::GreaterOrEqual:
            return a >= b;
        default:
            return false;
        }
    };
    const int leftType = left.typeId();
    if (leftType == qMetaTypeId<ManagedObjectID>()) {
        if (right.typeId() != qMetaTypeId<ManagedObjectID>()) return false;
        const bool same = left.value<ManagedObjectID>() == right.value<ManagedObjectID>();
        // IDs have no order here: operators other than Equal and NotEqual give false.
        return op == Operator::Equal ? same : op == Operator::NotEqual && !same;
    }
    if (leftType == QMetaType::QUuid) {
        const QUuid wanted = right.typeId() == QMetaType::QUuid
                                 ? right.toUuid()
                                 : QUuid::fromString(right.toString().trimmed());
        // A text that does not parse yields a null UUID, and the comparison is false even for
        // NotEqual. Comparing with the null UUID itself is false as well.
        if (wanted.isNull()) return false;
        return op == Operator::Equal ? left.toUuid() == wanted
                                     : op == Operator::NotEqual && left.toUuid() != wanted;
    }
    // The common case, kept free of QString copies. The casts are valid because both type ids were
    // just checked.
    if (leftType == QMetaType::QString && right.typeId() == QMetaType::QString)
        return compareText(*static_cast<const QString*>(left.constData()),
                           *static_cast<const QString*>(right.constData()), op);
    if (leftType == QMetaType::QString || leftType == QMetaType::QUrl) {
        if (!right.canConvert<QString>()) return false;
        const QString text =
            leftType == QMetaType::QUrl ? left.toUrl().toString() : left.toString();
        return compareText(text, right.toString(), op);
    }
    if (leftType == QMetaType::QDateTime) {
        if (right.typeId() != QMetaType::QDateTime) return false;
        // QDateTime compares instants, so 12:00 UTC equals 14:00 at UTC+2.
        return ordered(left.toDateTime(), right.toDateTime());
    }
    // Both sides meet as doubles, so an integer attribute can be compared with a fractional value.
    if (KeyPath::isNumber(left) && KeyPath::isNumber(right))
        return ordered(left.toDouble(), right.toDouble());
    return false;
}

// `prefix` goes before each key path: empty at the top, "$x." inside a SUBQUERY, where label
// prints as $x.label.
QString Predicate::Node::format(const QString& prefix) const {
    // Parentheses go only around And and Or children, keeping the grouping readable: all of a and
    // either of b, c prints as a AND (b OR c).
    const auto nested = [&prefix](const Predicate& child) {
        const Kind childKind = child.node_->kind;
        const QString text = child.node_->format(prefix);
        return childKind == Kind::And || childKind == Kind::Or ? u'(' + text + u')' : text;
    };
    const QString key = prefix + keyPath;
    switch (kind) {
    case Kind::Constant:
        return constant ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    case Kind::IsNil:
        return key + QStringLiteral(" == nil");
    case Kind::IsNotNil:
        return key + QStringLiteral(" != nil");
    case Kind::Comparison: {
        // Indexed by the Operator's number, so the order must follow the enum: Contains is 6 and
        // finds "CONTAINS". A new operator needs its name at the same position.
        static const char* const names[] = {"==",       "!=",      "<",        "<=",
                                            ">",        ">=",      "CONTAINS", "BEGINSWITH",
                                            "ENDSWITH", "MATCHES", "IN"};
        QString modifiers;
        if (options) {
            modifiers = u'[';
            if (options & CaseInsensitive) modifiers += u'c';
            if (options & DiacriticInsensitive) modifiers += u'd';
            modifiers += u']';
        }
        // Prints the original value, not the folded one: a case-insensitive search for Abc shows
        // as label CONTAINS[c] "Abc".
        return key + u' ' + QLatin1String(names[int(op)]) + modifiers + u' ' + formatValue(value);
    }
    case Kind::ObjectIn:
        return formatValue(value) + QStringLiteral(" IN ") + key;
    case Kind::Any:
        return QStringLiteral("SUBQUERY(%1, $x, %2).@count != 0")
            .arg(key, children[0].node_->format(QStringLiteral("$x.")));
    case Kind::And:
    case Kind::Or: {
        if (children.isEmpty())
            return kind == Kind::And ? QStringLiteral("TRUEPREDICATE")
                                     : QStringLiteral("FALSEPREDICATE");
        QStringList parts;
        for (const Predicate& child : children)
            parts << nested(child);
        return parts.join(kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    case Kind::Not:
        return QStringLiteral("NOT ") + nested(children[0]);
    }
    return {};
}

Predicate::Predicate()
    : node_(std::make_shared<Node>()) {}

Predicate Predicate::compare(const QString& keyPath, Operator op, const QVariant& value,
                             Options options) {
    const QVariant converted = argument(value);
    // An equality with nothing becomes a nil test, since an ordinary comparison with an invalid
    // value is false. For other operators the invalid value stays, and the condition is false for
    // every object.
    if (!converted.isValid() && (op == Operator::Equal || op == Operator::NotEqual))
        return op == Operator::Equal ? isNil(keyPath) : isNotNil(keyPath);
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Comparison;
    node->keyPath = keyPath;
    // "author.name" becomes the two keys author and name; a path without dots gives one key.
    node->path = keyPath.split(u'.');
    node->op = op;
    node->value = converted;
    node->options = options;
    node->foldedValue = converted;
    if (converted.typeId() == QMetaType::QString || converted.typeId() == QMetaType::QUrl) {
        // Folding once here spares it for each object evaluated. A URL becomes its text at this
        // point, matching how compare() turns a URL on the left into text.
        node->foldedValue = fold(converted.toString(), options);
    } else if (converted.typeId() == QMetaType::QVariantList) {
        QVariantList items = converted.toList();
        for (QVariant& item : items)
            if (item.typeId() == QMetaType::QString) item = fold(item.toString(), options);
        node->foldedValue = items;
    }
    if (op == Operator::Matches) {
        // Only accents are folded in the pattern. Folding its case would change its meaning, for
        // instance \S (not a space) into \s (a space), so case goes to the regex as an option.
        const QString pattern = fold(converted.toString(), options & DiacriticInsensitive);
        node->regex.emplace(pattern, (options & CaseInsensitive) ? Regex::CaseInsensitive
                                                                 : Regex::Options());
    }
    return Predicate(std::move(node));
}

Predicate Predicate::isNil(const QString& keyPath) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::IsNil;
    node->keyPath = keyPath;
    node->path = keyPath.split(u'.');
    return Predicate(std::move(node));
}

Predicate Predicate::isNotNil(const QString& keyPath) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::IsNotNil;
    node->keyPath = keyPath;
    node->path = keyPath.split(u'.');
    return Predicate(std::move(node));
}

Predicate Predicate::objectIn(const ManagedObject* object, const QString& toManyKeyPath) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::ObjectIn;
    node->keyPath = toManyKeyPath;
    node->path = toManyKeyPath.split(u'.');
    node->value = object ? QVariant::fromValue(object->objectID()) : QVariant();
    // A null object is a member of nothing, so the node begun above is dropped for a constant
    // false.
    if (!object) return constant(false);
    return Predicate(std::move(node));
}

Predicate Predicate::any(const QString& toManyKeyPath, const Predicate& condition) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Any;
    node->keyPath = toManyKeyPath;
    node->path = toManyKeyPath.split(u'.');
    // The condition is held as the only child and is evaluated on the members, so its key paths
    // are relative to the member's entity.
    node->children = {condition};
    return Predicate(std::move(node));
}

Predicate Predicate::all(const QList<Predicate>& predicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    node->children = predicates;
    return Predicate(std::move(node));
}

Predicate Predicate::either(const QList<Predicate>& predicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    node->children = predicates;
    return Predicate(std::move(node));
}

Predicate Predicate::negation(const Predicate& predicate) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->children = {predicate};
    return Predicate(std::move(node));
}

Predicate Predicate::constant(bool value) {
    auto node = std::make_shared<Node>();
    node->constant = value;
    return Predicate(std::move(node));
}

bool Predicate::evaluate(const ManagedObject& object) const {
    return evaluate(object, false);
}

// Each evaluation gets its own Reading, so modes and misses do not carry over between objects or
// threads.
bool Predicate::evaluate(const ManagedObject& object, bool saved) const {
    KeyPath::Reading reading;
    reading.saved = saved;
    return node_->evaluate({&object, nullptr, &reading});
}

std::optional<bool> Predicate::evaluateInPlace(const ManagedObject& object, bool saved) const {
    KeyPath::Reading reading;
    reading.saved = saved;
    reading.inPlaceOnly = true;
    const bool result = node_->evaluate({&object, nullptr, &reading});
    // The flag is checked before the result is used, because a miss can surface as either answer:
    // it reads as false in a comparison, and a Not around it makes that true.
    if (reading.missed) return std::nullopt;
    return result;
}

bool Predicate::readsInPlace(const EntityDescription& entity) const {
    return node_->readsInPlace(entity);
}

std::vector<std::vector<int>> Predicate::attributeSlotPaths(const EntityDescription& entity) const {
    std::vector<std::vector<int>> paths;
    node_->collectSlotPaths(entity, paths);
    return paths;
}

std::optional<ColumnCondition> Predicate::columnCondition(const EntityDescription& entity) const {
    return node_->columnCondition(entity);
}

std::optional<std::pair<int, QVariant>>
Predicate::indexedEquality(const EntityDescription& entity) const {
    const Node& node = *node_;
    // Options rule out the index because they allow texts that differ from the value. Equality
    // with nil does not get here, as compare() made it an IsNil node.
    if (node.kind != Node::Kind::Comparison || node.op != Operator::Equal || node.options ||
        node.path.size() != 1)
        return std::nullopt;
    const int slot = entity.slot(node.path[0]);
    if (!entity.isIndexed(slot)) return std::nullopt;
    // Only a value of the attribute's own kind, which the column holds in one form.
    const int expected = entity.attribute(slot).type == AttributeType::UUID ? QMetaType::QUuid
                         : entity.attribute(slot).type == AttributeType::Text
                             ? QMetaType::QString
                             : QMetaType::UnknownType;
    if (node.value.typeId() != expected) return std::nullopt;
    return std::pair(slot, node.value);
}

// Binds "self" by pointer for the length of this call. Conditions on other key paths see an absent
// value.
bool Predicate::evaluateWithValue(const QVariant& self) const {
    KeyPath::Reading reading;
    return node_->evaluate({nullptr, &self, &reading});
}

QString Predicate::predicateFormat() const {
    return node_->format(QString());
}

// Each use adds a two-child node, so a && b && c prints as (a AND b) AND c; all() with a list
// keeps it flat. Being an overloaded operator, it evaluates both operands.
Predicate operator&&(const Predicate& left, const Predicate& right) {
    return Predicate::all({left, right});
}
Predicate operator||(const Predicate& left, const Predicate& right) {
    return Predicate::either({left, right});
}
Predicate operator!(const Predicate& predicate) {
    return Predicate::negation(predicate);
}

} // namespace platform
