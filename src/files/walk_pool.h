#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small pool of threads for folder walks: reading folders is waiting on
// the system, and several reads in flight finish sooner than one after the
// other. Tasks must not throw.
namespace tidora {

class WalkPool {
public:
    // Chosen by measurement on the benchmark trees (bench/run_benchmarks.py
    // --threads-sweep): under Wine a second thread reads and deletes clearly
    // faster than one, while a third and more only add contention inside the
    // wineserver, which answers one request at a time. Built for Linux, the
    // core reads its folders from the kernel alone, and the reads go on
    // scaling: four threads read 2.6 times as many files a second as one.
#ifdef _WIN32
    static constexpr std::size_t kDefaultThreads = 2;
#else
    static constexpr std::size_t kDefaultThreads = 4;
#endif

    // threads counts the caller, which works alongside threads - 1 workers;
    // 0 and 1 both mean every task runs on the caller.
    explicit WalkPool(std::size_t threads = kDefaultThreads);
    ~WalkPool();
    WalkPool(const WalkPool&) = delete;
    WalkPool& operator=(const WalkPool&) = delete;

    std::size_t threads() const { return workers_.size() + 1; }

    // Runs every task once, in any order and on any thread of the pool, and
    // returns when all are done. One batch at a time.
    void runAll(const std::vector<std::function<void()>>& tasks);

private:
    void work();
    // Takes and runs tasks of the current batch until none is left; the lock
    // is held on entry and on return.
    void drain(std::unique_lock<std::mutex>& lock);

    std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::vector<std::function<void()>>* batch_ = nullptr;
    std::size_t next_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tidora
