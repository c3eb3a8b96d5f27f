/*
 * Checks a keyed store whose values expire and whose size is capped. Time is passed in by the
 * caller: put fixes the expiry as its own moment plus the store's lifetime, and get compares that
 * expiry with the moment it is given, so no test has to wait.
 */
#include "common/expiring_store.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

using namespace std::chrono_literals;
using Store = ExpiringStore<int>;
const Store::TimePoint t0{std::chrono::hours(24 * 365 * 50)};

TEST(ExpiringStore, AFullStoreDropsTheEarliestExpiryOnly) {
    Store store(3, 600s);
    store.put("a", 1, t0 + 2s);
    store.put("b", 2, t0);  // expires first, though stored second
    store.put("c", 3, t0 + 1s);
    // With b, c and a expiring at t0 + 600 s, 601 s and 602 s, the fourth entry pushes out b.
    store.put("d", 4, t0 + 3s);
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(store.get("b", t0 + 3s), std::nullopt);
    for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(store.get(kept, t0 + 3s)) << kept;
}

TEST(ExpiringStore, StoringDropsTheDeadBeforeCountingCapacity) {
    Store store(2, 10s);
    store.put("old", 1, t0);
    store.put("older", 2, t0 - 1s);
    // The expiries are t0 + 10 s and t0 + 9 s; evicting for capacity alone would leave two
    // entries.
    store.put("new", 3, t0 + 10s);  // both earlier ones are dead at this moment
    EXPECT_EQ(store.size(), 1u);
    store.put("newer", 4, t0 + 11s);
    EXPECT_EQ(store.size(), 2u);
}

TEST(ExpiringStore, AValueDiesAtItsExpiry) {
    Store store(8, 600s);
    store.put("x", 7, t0);
    EXPECT_EQ(store.get("x", t0 + 599s), 7);
    EXPECT_EQ(store.get("x", t0 + 600s), std::nullopt);
    EXPECT_EQ(store.size(), 0u) << "a fetch of a dead value removes it";
}

TEST(ExpiringStore, TakeRemovesDeadOrAliveAndShowsTheExpiry) {
    Store store(8, 120s);
    store.put("plan", 1, t0);
    // take gets no time, so the caller must judge the returned expiry.
    const auto taken = store.take("plan");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->value, 1);
    EXPECT_EQ(taken->expiry, t0 + 120s);
    EXPECT_EQ(store.take("plan"), std::nullopt) << "single use";
    store.put("kept", 2, t0);
    store.forget("kept");
    store.forget("never stored");
    EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace tidora
