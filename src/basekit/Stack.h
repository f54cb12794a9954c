#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <type_traits>

namespace basekit {

// A last-in-first-out list: peek at the top, push, pop.
template <typename S>
concept Stackable = requires(S stack, const S& constStack, typename S::Element element) {
    { constStack.peek() } -> std::same_as<std::optional<typename S::Element>>;
    stack.push(element, true, std::optional<qsizetype>{});
    { stack.pop() } -> std::same_as<std::optional<typename S::Element>>;
};

template <Stackable S> bool isEmpty(const S& stack) {
    return !stack.peek().has_value();
}

// A history of recent items, most recent on top, that can hold each item once and cap its depth.
template <std::equality_comparable T> class Stack {
public:
    using Element = T;

    qsizetype count() const { return storage_.size(); }
    // Bottom first.
    const QList<T>& all() const { return storage_; }
    std::optional<T> peek() const {
        return storage_.isEmpty() ? std::nullopt : std::optional<T>(storage_.last());
    }

    // With `unique`, an earlier copy of the element is removed first, so it moves to the top.
    // With a maximum, the oldest elements go so that at most `maximum` remain; a maximum below
    // 1 keeps the new element alone.
    void push(const T& element, bool unique, std::optional<qsizetype> maximum) {
        if (unique) {
            const qsizetype earlier = storage_.indexOf(element);
            if (earlier >= 0) storage_.removeAt(earlier);
        }
        if (maximum) {
            const qsizetype keep = std::max<qsizetype>(*maximum - 1, 0);
            if (storage_.size() >= keep) storage_ = storage_.mid(storage_.size() - keep);
        }
        storage_.append(element);
    }

    std::optional<T> pop() {
        if (storage_.isEmpty()) return std::nullopt;
        return storage_.takeLast();
    }

    void removeAll() {
        storage_.clear();
        storage_.squeeze();
    }

    bool operator==(const Stack& other) const { return storage_ == other.storage_; }

    // The list bottom to top, as ["a", "b"] or [1, 2].
    QString description() const {
        QStringList items;
        for (const T& element : storage_) {
            if constexpr (std::is_arithmetic_v<T>)
                items << QString::number(element);
            else if constexpr (std::is_convertible_v<T, QString>)
                items << u'"' + QString(element) + u'"';
            else
                items << element.description();
        }
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }

private:
    QList<T> storage_;
};

} // namespace basekit
