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
    // returns when all are done. Several callers may run batches at once
    // (one pool serves every operation of the program): the workers take
    // the batches in the order they came, and each caller works through its
    // own batch alongside them.
    void runAll(const std::vector<std::function<void()>>& tasks);

private:
    struct Batch {
        const std::vector<std::function<void()>>* tasks = nullptr;
        std::size_t next = 0;
        std::size_t running = 0;
        bool taken() const { return next == tasks->size(); }
    };

    void work();
    // Runs the next task of batch; the lock is held on entry and on return.
    void runNext(Batch& batch, std::unique_lock<std::mutex>& lock);
    // The earliest batch with a task not yet taken, or null.
    Batch* waiting() const;

    std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    // The batches being run, in the order they came; each lives on its
    // caller's stack until its last task is done.
    std::vector<Batch*> batches_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tidora
