#include "files/walk_pool.h"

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

void WalkPool::drain(std::unique_lock<std::mutex>& lock) {
    while (batch_ != nullptr && next_ < batch_->size()) {
        const std::function<void()>& task = (*batch_)[next_++];
        ++running_;
        lock.unlock();
        task();
        lock.lock();
        --running_;
    }
    if (running_ == 0) finished_.notify_all();
}

void WalkPool::work() {
    std::unique_lock lock(mu_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || (batch_ != nullptr && next_ < batch_->size()); });
        if (stopping_) return;
        drain(lock);
    }
}

void WalkPool::runAll(const std::vector<std::function<void()>>& tasks) {
    if (tasks.empty()) return;
    std::unique_lock lock(mu_);
    batch_ = &tasks;
    next_ = 0;
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    drain(lock);
    finished_.wait(lock, [this] { return next_ == batch_->size() && running_ == 0; });
    batch_ = nullptr;
}

}  // namespace tidora
