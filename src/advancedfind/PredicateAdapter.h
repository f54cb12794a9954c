#pragma once

#include "platform/store/Predicate.h"

#include <optional>

namespace advancedfind {

class Rule;

// What only the application can build: the predicates of tag and yes/no question fields. Each
// gets the whole rule and answers a predicate or nothing.
class PredicateAdapter {
public:
    virtual ~PredicateAdapter() = default;
    virtual std::optional<platform::Predicate> booleanExactPredicate(const Rule& rule) const = 0;
    virtual std::optional<platform::Predicate> tagPredicate(const Rule& rule) const = 0;
};

} // namespace advancedfind
