#pragma once

#include <QHash>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

// Counting and removing list elements, and stepping through a list or an enumeration's cases
// with or without wrap-around.
namespace basekit {

// How often each distinct element occurs.
template <typename T> QHash<T, qsizetype> elementsAndCounts(const QList<T>& list) {
    QHash<T, qsizetype> counts;
    for (const T& element : list)
        ++counts[element];
    return counts;
}

// The list's elements that do not occur in the other list, in order, duplicates kept.
template <typename T> QList<T> removingItems(const QList<T>& list, const QList<T>& items) {
    QList<T> kept;
    for (const T& element : list)
        if (!items.contains(element)) kept.append(element);
    return kept;
}

// Removes the first element equal to the given one, if any.
template <typename T> void remove(QList<T>& list, const T& element) {
    list.removeOne(element);
}

// The index after the given one, or absent when the given one is the last.
template <typename Container>
std::optional<qsizetype> safeIndex(const Container& container, qsizetype index) {
    const qsizetype next = index + 1;
    if (next < static_cast<qsizetype>(std::size(container))) return next;
    return std::nullopt;
}

// The index after the given one, wrapping to the start after the last.
template <typename Container>
qsizetype indexAfterWithWrapAround(const Container& container, qsizetype index) {
    return safeIndex(container, index).value_or(0);
}

// The element after the first occurrence of the given one; absent when it does not occur or
// stands last.
template <typename Container, typename T>
auto itemAfter(const Container& container, const T& element)
    -> std::optional<std::decay_t<decltype(*std::begin(container))>> {
    const auto found = std::find(std::begin(container), std::end(container), element);
    if (found == std::end(container)) return std::nullopt;
    const auto next = safeIndex(container, std::distance(std::begin(container), found));
    if (!next) return std::nullopt;
    return *std::next(std::begin(container), *next);
}

// The same, wrapping to the first element after the last.
template <typename Container, typename T>
auto itemAfterWithWrapAround(const Container& container, const T& element)
    -> std::optional<std::decay_t<decltype(*std::begin(container))>> {
    const auto found = std::find(std::begin(container), std::end(container), element);
    if (found == std::end(container)) return std::nullopt;
    const qsizetype index = std::distance(std::begin(container), found);
    return *std::next(std::begin(container), indexAfterWithWrapAround(container, index));
}

// The case after the value in the list its type gives through allCases(E) (found by argument-
// dependent lookup), wrapping to the first. A value missing from its own list is a programming
// error and stops the process.
template <typename E> E next(E value) {
    const auto cases = allCases(value);
    // By place, not by iterator: the optimiser cannot tell that a found case is before the end,
    // and warns of a read past the list.
    const auto first = std::begin(cases);
    const auto count = std::distance(first, std::end(cases));
    const auto place = std::distance(first, std::find(first, std::end(cases), value));
    if (place == count) qFatal("Could not find %lld in allCases", static_cast<long long>(value));
    return *std::next(first, (place + 1) % count);
}

} // namespace basekit
