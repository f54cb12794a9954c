// The set of IDs a to-many relationship holds: a value, shared between copies until one of them
// changes, kept sorted and without repeats.
#include "platform/store/ManagedObjectID.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <thread>
#include <vector>

using platform::ManagedObjectID;
using platform::ObjectIDSet;

namespace {

const QUuid store = QUuid::createUuid();

ManagedObjectID id(qint64 key) {
    return {store, nullptr, key};
}

std::vector<qint64> keys(const ObjectIDSet& set) {
    std::vector<qint64> found;
    for (const ManagedObjectID& member : set)
        found.push_back(member.key());
    return found;
}

} // namespace

TEST(ObjectIDSet, KeepsItsMembersSortedAndOnce) {
    ObjectIDSet set;
    EXPECT_TRUE(set.isEmpty());
    for (qint64 key : {5, 1, 9, 3, 7, 9, 1, 11})
        set.insert(id(key));
    EXPECT_EQ(keys(set), (std::vector<qint64>{1, 3, 5, 7, 9, 11}));
    EXPECT_FALSE(set.insert(id(7)));
    EXPECT_TRUE(set.remove(id(1)));
    EXPECT_TRUE(set.remove(id(11)));
    EXPECT_TRUE(set.remove(id(5)));
    EXPECT_FALSE(set.remove(id(4)));
    EXPECT_EQ(keys(set), (std::vector<qint64>{3, 7, 9}));
    EXPECT_TRUE(set.contains(id(7)));
    EXPECT_FALSE(set.contains(id(5)));
    EXPECT_EQ(set, (ObjectIDSet{id(9), id(3), id(7)}));
    EXPECT_NE(set, (ObjectIDSet{id(3), id(7)}));
}

TEST(ObjectIDSet, ACopyIsUnchangedByWritesToTheOther) {
    ObjectIDSet original{id(1), id(2), id(3)};
    ObjectIDSet copy = original;
    copy.insert(id(0));
    copy.remove(id(2));
    ObjectIDSet reserved = original;
    reserved.reserve(100);
    reserved.insert(id(4));
    ObjectIDSet moved = std::move(copy);
    EXPECT_EQ(keys(original), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(keys(moved), (std::vector<qint64>{0, 1, 3}));
    EXPECT_EQ(keys(reserved), (std::vector<qint64>{1, 2, 3, 4}));
    original = reserved;
    reserved.remove(id(1));
    EXPECT_EQ(keys(original), (std::vector<qint64>{1, 2, 3, 4}));
}

// Sets are read on worker threads while the main thread holds them: copies made and dropped
// at once on many threads leave the shared members whole and freed once.
TEST(ObjectIDSet, CopiesOnManyThreadsShareSafely) {
    ObjectIDSet shared;
    for (qint64 key = 0; key < 1000; ++key)
        shared.insert(id(key));
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&shared, thread] {
            for (int round = 0; round < 20000; ++round) {
                ObjectIDSet copy = shared;
                if (round % 1000 == 0) copy.insert(id(5000 + thread));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared.size(), 1000);
    EXPECT_EQ(keys(shared).back(), 999);
}
