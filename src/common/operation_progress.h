#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancellation.h"
#include "common/operation_stage.h"

// The progress of the long operations, published while they run and read by
// whoever asks (the page does, four times a second).
//
// 1. Counters are atomics that the working threads add to, file by file,
//    without a lock. They only grow while an operation runs, so of two reads
//    the later never shows a smaller count.
// 2. The texts (the target in hand and its folder) change per target or per
//    folder, under their slot's own small lock, which a reader holds only to
//    copy them.
// 3. A slot belongs to one operation from ProgressBoard::begin until its
//    lease ends. The board's lock is taken at those two moments, by a reader
//    and by a cancel; never per file.
// 4. A counter that would pass the largest value stays at it.
namespace tidora {

class ProgressSlot {
public:
    ProgressSlot() = default;
    ProgressSlot(const ProgressSlot&) = delete;
    ProgressSlot& operator=(const ProgressSlot&) = delete;

    void setPhase(OperationPhase phase) { phase_.store(phase, std::memory_order_relaxed); }
    // What the plan expects; known from then on.
    void setTotals(std::int64_t files, std::int64_t bytes);
    void addTargets(std::int64_t count) { add(targetsTotal_, count); }
    void targetDone() { add(targetsDone_, 1); }
    // Files deleted, moved, restored or measured, with their bytes.
    void addDone(std::int64_t files, std::int64_t bytes) {
        add(filesDone_, files);
        add(bytesDone_, bytes);
    }
    // Files passed over: in use, refused or failed.
    void addSkipped(std::int64_t files) { add(filesSkipped_, files); }

    // The target now in hand and its folder.
    void beginTarget(std::string_view name, std::string_view path);
    void setPath(std::string_view path);
    // The folder of the file in hand. folder identifies it (the open folder
    // the file was found in): the text is copied only when a thread moves on
    // to another folder, so a thread that stays in one takes no lock.
    void enterFolder(const void* folder, std::string_view path);

private:
    friend class ProgressBoard;
    static void add(std::atomic<std::int64_t>& counter, std::int64_t amount);
    void reset();

    std::atomic<OperationPhase> phase_{OperationPhase::None};
    std::atomic<std::int64_t> filesDone_{0};
    std::atomic<std::int64_t> bytesDone_{0};
    std::atomic<std::int64_t> filesSkipped_{0};
    std::atomic<std::int64_t> filesTotal_{0};
    std::atomic<std::int64_t> bytesTotal_{0};
    std::atomic<bool> totalsKnown_{false};
    std::atomic<std::int64_t> targetsDone_{0};
    std::atomic<std::int64_t> targetsTotal_{0};
    std::atomic<bool> cancelRequested_{false};
    // Bumped by every new target and every new operation in the slot, so
    // that a folder remembered by a thread before it counts as a new one.
    std::atomic<std::uint64_t> folderEpoch_{0};

    mutable std::mutex textMu_;
    std::string target_;
    std::string path_;

    // Set by the board, under its lock.
    bool active_ = false;
    OperationKind kind_ = OperationKind::None;
    std::chrono::system_clock::time_point startedAt_{};
    std::uint64_t order_ = 0;
    bool cancellable_ = false;
    std::optional<CancellationSource> cancel_;
    CancellationToken watched_;
};

// What an operation is handed to publish its progress: a slot, or nothing
// (then every call does nothing). Cheap to copy.
class ProgressSink {
public:
    ProgressSink() = default;
    explicit ProgressSink(ProgressSlot* slot) : slot_(slot) {}

    void setPhase(OperationPhase phase) const {
        if (slot_) slot_->setPhase(phase);
    }
    void setTotals(std::int64_t files, std::int64_t bytes) const {
        if (slot_) slot_->setTotals(files, bytes);
    }
    void addTargets(std::int64_t count) const {
        if (slot_) slot_->addTargets(count);
    }
    void targetDone() const {
        if (slot_) slot_->targetDone();
    }
    void fileDone(std::int64_t bytes) const {
        if (slot_) slot_->addDone(1, bytes);
    }
    void filesDone(std::int64_t files, std::int64_t bytes) const {
        if (slot_) slot_->addDone(files, bytes);
    }
    void fileSkipped() const {
        if (slot_) slot_->addSkipped(1);
    }
    void beginTarget(std::string_view name, std::string_view path) const {
        if (slot_) slot_->beginTarget(name, path);
    }
    void setPath(std::string_view path) const {
        if (slot_) slot_->setPath(path);
    }
    void enterFolder(const void* folder, std::string_view path) const {
        if (slot_) slot_->enterFolder(folder, path);
    }

private:
    ProgressSlot* slot_ = nullptr;
};

// How a long file operation is watched and stopped: it publishes through
// progress, and stops between two files once cancel is cancelled. The
// default does neither.
struct OperationControl {
    CancellationToken cancel;
    ProgressSink progress;
};

// One running operation as a reader sees it.
struct ProgressSnapshot {
    OperationKind kind = OperationKind::None;
    OperationPhase phase = OperationPhase::None;
    std::string target;
    std::string path;
    std::int64_t filesDone = 0;
    std::int64_t bytesDone = 0;
    std::int64_t filesSkipped = 0;
    std::int64_t filesTotal = 0;
    std::int64_t bytesTotal = 0;
    bool totalsKnown = false;
    std::int64_t targetsDone = 0;
    std::int64_t targetsTotal = 0;
    std::chrono::system_clock::time_point startedAt{};
    bool cancellable = false;
    bool cancelRequested = false;
};

class ProgressBoard {
public:
    // More than the page ever starts at once (both analyses, a clean, a
    // restore or purge); an operation that finds every slot taken still runs,
    // unpublished and without a way to be stopped.
    static constexpr std::size_t kSlots = 16;

    // An operation's place on the board, given back when the lease ends.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        ProgressSink progress() const { return ProgressSink(slot_); }
        // Cancelled by ProgressBoard::cancel; never, for an operation that
        // cannot be stopped.
        const CancellationToken& cancellation() const { return token_; }
        OperationControl control() const { return {token_, progress()}; }
        // From now on the operation cannot be stopped (it is handed to
        // another process): cancel() passes it by. Whether it was asked
        // before stays in the token.
        void endCancellation();

    private:
        friend class ProgressBoard;
        Lease(ProgressBoard* board, ProgressSlot* slot, CancellationToken token)
            : board_(board), slot_(slot), token_(std::move(token)) {}
        void release();

        ProgressBoard* board_ = nullptr;
        ProgressSlot* slot_ = nullptr;
        CancellationToken token_;
    };

    ProgressBoard() = default;
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    // A slot for an operation that starts now. A cancellable one gets a
    // token of its own, which cancel() cancels. An operation stopped by a
    // token of another's (the analyses, by CancelAnalysis) names it as
    // watched: it is then shown cancellable, and asked to stop once that
    // token is cancelled.
    Lease begin(OperationKind kind, std::chrono::system_clock::time_point startedAt, bool cancellable,
                CancellationToken watched = {});

    // The running operations, the earliest started first.
    std::vector<ProgressSnapshot> snapshot() const;

    // Asks every running cancellable operation of these kinds to stop, and
    // marks it as asked; gives how many were asked. Nothing running: 0.
    std::size_t cancel(std::initializer_list<OperationKind> kinds);

private:
    mutable std::mutex mu_;
    std::array<ProgressSlot, kSlots> slots_;
    std::uint64_t started_ = 0;
};

}  // namespace tidora
