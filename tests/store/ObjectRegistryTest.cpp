#include "platform/store/ObjectRegistry.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

using namespace platform;

// Keys come mostly dense, sometimes far apart (a file's odd row key): every object is found
// under its own key however the index grew around it, and nothing is found once taken.
TEST(ObjectRegistryTest, FindsEachObjectUnderItsKeyHoweverTheKeysCame) {
    ObjectRegistry registry;
    std::map<qint64, ManagedObject*> held;
    for (const qint64 key : {qint64(3), qint64(1), qint64(2), qint64(1'000'000'000'000),
                             qint64(40'000), qint64(2'000), qint64(0), qint64(999)})
        held[key] = registry.insert(key, std::make_unique<ManagedObject>());
    for (qint64 key = 4; key < 1500; ++key) // dense keys grow the index past 2,000
        held[key] = registry.insert(key, std::make_unique<ManagedObject>());
    for (const auto& [key, object] : held)
        EXPECT_EQ(registry.find(key), object) << key;
    for (const qint64 absent : {qint64(-1), qint64(1999), qint64(40'001), qint64(5'000'000)})
        EXPECT_EQ(registry.find(absent), nullptr) << absent;

    EXPECT_EQ(registry.take(2).get(), held[2]);
    EXPECT_EQ(registry.take(1'000'000'000'000).get(), held[1'000'000'000'000]);
    EXPECT_EQ(registry.find(2), nullptr);
    EXPECT_EQ(registry.find(1'000'000'000'000), nullptr);
    EXPECT_EQ(registry.take(2), nullptr);
    ManagedObject* replacement = registry.insert(3, std::make_unique<ManagedObject>());
    EXPECT_EQ(registry.find(3), replacement);

    // Taken together in key order: runs, a gap, keys not held, one beyond the index.
    const std::vector<qint64> together{0,   1,    2,    4,    5,    6,     998,
                                       999, 1000, 1499, 2000, 2001, 40'000};
    std::vector<ManagedObject*> expected;
    for (const qint64 key : together)
        if (key != 2 && key != 2001) expected.push_back(held[key]);
    std::vector<ManagedObject*> taken;
    for (const std::unique_ptr<ManagedObject>& object : registry.take(together))
        taken.push_back(object.get());
    EXPECT_EQ(taken, expected);
    for (const qint64 key : together)
        EXPECT_EQ(registry.find(key), nullptr) << key;
    EXPECT_EQ(registry.find(3), replacement);
    EXPECT_EQ(registry.find(997), held[997]);
    EXPECT_EQ(registry.find(1498), held[1498]);

    qint64 previous = -1;
    for (const auto& [key, object] : registry) { // key order for loops
        EXPECT_LT(previous, key);
        previous = key;
    }
}
