#include "files/walk_pool.h"

#include <algorithm>

namespace tidora {

WalkPool::WalkPool(std::size_t threads) {
    for (std::size_t i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WalkPool::~WalkPool() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

WalkPool::Batch* WalkPool::waiting() const {
    const auto batch = std::find_if(batches_.begin(), batches_.end(), [](const Batch* b) { return !b->taken(); });
    return batch == batches_.end() ? nullptr : *batch;
}

void WalkPool::runNext(Batch& batch, std::unique_lock<std::mutex>& lock) {
    const std::function<void()>& task = (*batch.tasks)[batch.next++];
    ++batch.running;
    lock.unlock();
    task();
    lock.lock();
    // The batch's caller may return, and its batch go, once this is seen.
    if (--batch.running == 0 && batch.taken()) finished_.notify_all();
}

void WalkPool::work() {
    std::unique_lock lock(mu_);
    for (;;) {
        Batch* batch = nullptr;
        wake_.wait(lock, [&] { return stopping_ || (batch = waiting()) != nullptr; });
        if (stopping_) return;
        runNext(*batch, lock);
    }
}

void WalkPool::runAll(const std::vector<std::function<void()>>& tasks) {
    if (tasks.empty()) return;
    Batch batch{&tasks};
    std::unique_lock lock(mu_);
    batches_.push_back(&batch);
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    while (!batch.taken()) runNext(batch, lock);
    finished_.wait(lock, [&] { return batch.running == 0; });
    batches_.erase(std::find(batches_.begin(), batches_.end(), &batch));
}

}  // namespace tidora
