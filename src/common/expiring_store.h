#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// Values kept in memory for a while under an id: plans waiting for their
// clean, inventories waiting for their cleanup plan.
//
// Contract:
// - A value lives until its expiry: the moment it was stored plus the
//   store's lifetime. It is alive while its expiry is after the moment
//   asked about, and dead from that moment on.
// - Storing first drops every dead value; then, when capacity values remain,
//   the one that expires first (one only); then keeps the new value,
//   replacing one of the same id. Nothing else ever pushes a value out.
// - Each store has its own lock, held only while its map is touched; the
//   caller's clock is read before, never under, the lock.
namespace tidora {

template <class Value>
class ExpiringStore {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Entry {
        Value value;
        TimePoint expiry;
    };

    ExpiringStore(std::size_t capacity, std::chrono::seconds lifetime) : capacity_(capacity), lifetime_(lifetime) {}
    ExpiringStore(const ExpiringStore&) = delete;
    ExpiringStore& operator=(const ExpiringStore&) = delete;

    void put(const std::string& id, Value value, TimePoint now) {
        const TimePoint expiry = now + std::chrono::duration_cast<TimePoint::duration>(lifetime_);
        std::lock_guard lock(mu_);
        std::erase_if(entries_, [now](const auto& entry) { return entry.second.expiry <= now; });
        if (!entries_.empty() && entries_.size() >= capacity_) {
            entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a.second.expiry < b.second.expiry;
            }));
        }
        entries_.insert_or_assign(id, Entry{std::move(value), expiry});
    }

    // A copy of the value while it is alive; a dead one is dropped.
    std::optional<Value> get(const std::string& id, TimePoint now) {
        std::lock_guard lock(mu_);
        const auto it = entries_.find(id);
        if (it == entries_.end()) return std::nullopt;
        if (it->second.expiry <= now) {
            entries_.erase(it);
            return std::nullopt;
        }
        return it->second.value;
    }

    // Removes the entry and gives it, dead or alive: whoever takes it first
    // has it, and the caller tells an expired entry from a missing one.
    std::optional<Entry> take(const std::string& id) {
        std::lock_guard lock(mu_);
        const auto it = entries_.find(id);
        if (it == entries_.end()) return std::nullopt;
        Entry entry = std::move(it->second);
        entries_.erase(it);
        return entry;
    }

    void forget(const std::string& id) {
        std::lock_guard lock(mu_);
        entries_.erase(id);
    }

    std::size_t size() const {
        std::lock_guard lock(mu_);
        return entries_.size();
    }

private:
    const std::size_t capacity_;
    const std::chrono::seconds lifetime_;
    mutable std::mutex mu_;
    std::map<std::string, Entry> entries_;
};

}  // namespace tidora
