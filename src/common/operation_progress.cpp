#include "common/operation_progress.h"

#include <algorithm>
#include <utility>

#include "common/counters.h"

namespace tidora {

void ProgressSlot::add(std::atomic<std::int64_t>& counter, std::int64_t amount) {
    if (amount <= 0) return;
    std::int64_t seen = counter.load(std::memory_order_relaxed);
    while (!counter.compare_exchange_weak(seen, addCapped(seen, amount), std::memory_order_relaxed)) {
    }
}

void ProgressSlot::setTotals(std::int64_t files, std::int64_t bytes) {
    filesTotal_.store(std::max<std::int64_t>(files, 0), std::memory_order_relaxed);
    bytesTotal_.store(std::max<std::int64_t>(bytes, 0), std::memory_order_relaxed);
    totalsKnown_.store(true, std::memory_order_relaxed);
}

void ProgressSlot::beginTarget(std::string_view name, std::string_view path) {
    folderEpoch_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(textMu_);
    target_.assign(name);
    path_.assign(path);
}

void ProgressSlot::setPath(std::string_view path) {
    std::lock_guard lock(textMu_);
    path_.assign(path);
}

void ProgressSlot::enterFolder(const void* folder, std::string_view path) {
    // The folder this thread last published, per slot and target: the next
    // file of the same folder costs a comparison.
    struct Seen {
        const ProgressSlot* slot = nullptr;
        std::uint64_t epoch = 0;
        const void* folder = nullptr;
    };
    thread_local Seen seen;
    const std::uint64_t epoch = folderEpoch_.load(std::memory_order_relaxed);
    if (seen.slot == this && seen.epoch == epoch && seen.folder == folder) return;
    seen = Seen{this, epoch, folder};
    setPath(path);
}

void ProgressSlot::reset() {
    phase_.store(OperationPhase::None, std::memory_order_relaxed);
    for (auto* counter : {&filesDone_, &bytesDone_, &filesSkipped_, &filesTotal_, &bytesTotal_, &targetsDone_,
                          &targetsTotal_}) {
        counter->store(0, std::memory_order_relaxed);
    }
    totalsKnown_.store(false, std::memory_order_relaxed);
    cancelRequested_.store(false, std::memory_order_relaxed);
    folderEpoch_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(textMu_);
    target_.clear();
    path_.clear();
}

ProgressBoard::Lease::Lease(Lease&& other) noexcept
    : board_(std::exchange(other.board_, nullptr)),
      slot_(std::exchange(other.slot_, nullptr)),
      token_(std::move(other.token_)) {}

ProgressBoard::Lease& ProgressBoard::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        board_ = std::exchange(other.board_, nullptr);
        slot_ = std::exchange(other.slot_, nullptr);
        token_ = std::move(other.token_);
    }
    return *this;
}

ProgressBoard::Lease::~Lease() { release(); }

void ProgressBoard::Lease::release() {
    if (board_ == nullptr || slot_ == nullptr) return;
    std::lock_guard lock(board_->mu_);
    slot_->active_ = false;
    slot_->kind_ = OperationKind::None;
    slot_->cancel_.reset();
    slot_->watched_ = CancellationToken();
    board_ = nullptr;
    slot_ = nullptr;
}

void ProgressBoard::Lease::endCancellation() {
    if (board_ == nullptr || slot_ == nullptr) return;
    std::lock_guard lock(board_->mu_);
    slot_->cancellable_ = false;
    slot_->cancel_.reset();
}

ProgressBoard::Lease ProgressBoard::begin(OperationKind kind, std::chrono::system_clock::time_point startedAt,
                                          bool cancellable, CancellationToken watched) {
    std::lock_guard lock(mu_);
    for (ProgressSlot& slot : slots_) {
        if (slot.active_) continue;
        // Free since its last lease ended: no thread writes to it now.
        slot.reset();
        slot.active_ = true;
        slot.kind_ = kind;
        slot.startedAt_ = startedAt;
        slot.order_ = ++started_;
        slot.cancellable_ = cancellable;
        slot.watched_ = std::move(watched);
        CancellationToken token;
        if (cancellable) {
            slot.cancel_.emplace();
            token = slot.cancel_->token();
        }
        return Lease(this, &slot, std::move(token));
    }
    return Lease();
}

std::vector<ProgressSnapshot> ProgressBoard::snapshot() const {
    std::vector<std::pair<std::uint64_t, ProgressSnapshot>> running;
    std::lock_guard lock(mu_);
    for (const ProgressSlot& slot : slots_) {
        if (!slot.active_) continue;
        ProgressSnapshot seen;
        seen.kind = slot.kind_;
        seen.phase = slot.phase_.load(std::memory_order_relaxed);
        seen.filesDone = slot.filesDone_.load(std::memory_order_relaxed);
        seen.bytesDone = slot.bytesDone_.load(std::memory_order_relaxed);
        seen.filesSkipped = slot.filesSkipped_.load(std::memory_order_relaxed);
        seen.filesTotal = slot.filesTotal_.load(std::memory_order_relaxed);
        seen.bytesTotal = slot.bytesTotal_.load(std::memory_order_relaxed);
        seen.totalsKnown = slot.totalsKnown_.load(std::memory_order_relaxed);
        seen.targetsDone = slot.targetsDone_.load(std::memory_order_relaxed);
        seen.targetsTotal = slot.targetsTotal_.load(std::memory_order_relaxed);
        seen.startedAt = slot.startedAt_;
        seen.cancellable = slot.cancellable_ || slot.watched_.cancellable();
        seen.cancelRequested = slot.cancelRequested_.load(std::memory_order_relaxed) || slot.watched_.cancelled();
        {
            std::lock_guard text(slot.textMu_);
            seen.target = slot.target_;
            seen.path = slot.path_;
        }
        running.emplace_back(slot.order_, std::move(seen));
    }
    std::sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ProgressSnapshot> ordered;
    ordered.reserve(running.size());
    for (auto& [order, seen] : running) ordered.push_back(std::move(seen));
    return ordered;
}

std::size_t ProgressBoard::cancel(std::initializer_list<OperationKind> kinds) {
    std::size_t asked = 0;
    std::lock_guard lock(mu_);
    for (ProgressSlot& slot : slots_) {
        if (!slot.active_ || !slot.cancel_ || std::find(kinds.begin(), kinds.end(), slot.kind_) == kinds.end()) continue;
        slot.cancel_->cancel();
        slot.cancelRequested_.store(true, std::memory_order_relaxed);
        ++asked;
    }
    return asked;
}

}  // namespace tidora
