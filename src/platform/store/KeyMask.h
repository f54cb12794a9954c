#pragma once

#include <QVarLengthArray>

#include <bit>

namespace platform {

// A set of an entity's key numbers (see EntityDescription::keyName), one bit each: what a
// context gathers per changed object between two objects-did-change, so that a change costs
// no strings and, up to 128 keys, no allocation.
class KeyMask {
public:
    void insert(int key) {
        const qsizetype word = key / 64;
        if (word >= words_.size()) words_.resize(word + 1, 0);
        words_[word] |= quint64(1) << (key % 64);
    }

    KeyMask& operator|=(const KeyMask& other) {
        if (other.words_.size() > words_.size()) words_.resize(other.words_.size(), 0);
        for (qsizetype i = 0; i < other.words_.size(); ++i)
            words_[i] |= other.words_[i];
        return *this;
    }

    // Calls `visit` with each key number, in ascending order.
    template <class Visit> void forEach(Visit&& visit) const {
        for (qsizetype i = 0; i < words_.size(); ++i)
            for (quint64 bits = words_[i]; bits; bits &= bits - 1)
                visit(int(i * 64 + std::countr_zero(bits)));
    }

private:
    QVarLengthArray<quint64, 2> words_;
};

} // namespace platform
