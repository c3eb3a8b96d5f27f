#include "files/file_walk.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "catalog/keep_list.h"
#include "common/case_folding.h"
#include "common/counters.h"
#include "common/windows_path.h"
#include "os/reparse_point.h"

namespace tidora {
namespace {

// Attributes from the listing decide: a link or any other reparse point is
// never entered.
bool isReparseEntry(const os::FileInfo& info) { return info.isLink() || info.hasReparseAttribute(); }

// Writes parent + "\\" + name into path, reusing its storage.
void assignChildPath(std::string& path, const std::string& parent, std::string_view name) {
    path.assign(parent);
    if (!path.empty() && !winpath::isSeparator(path.back())) path += winpath::kSeparator;
    path += name;
}

std::string childPath(const std::string& parent, std::string_view name) {
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    assignChildPath(path, parent, name);
    return path;
}

// One open folder on the stack, with its entries once listed and how far the
// walk has come through them. The root's handle is borrowed; every other is
// owned by its frame.
struct Frame {
    std::unique_ptr<os::DirectoryHandle> owned;
    os::DirectoryHandle* handle = nullptr;
    std::string path;
    std::string name;
    std::vector<os::DirectoryEntry> entries;
    std::size_t next = 0;
    bool listed = false;
    // Subfolders opened while this folder's entries were seen (AfterFolder).
    std::vector<Frame> children;
};

class Walk {
public:
    explicit Walk(const WalkOptions& options) : options_(options) {
        if (options_.limits.clock != nullptr &&
            (options_.limits.timeBudget.count() > 0 || options_.limits.deadline)) {
            started_ = options_.limits.clock->now();
        }
    }

    WalkOutcome run(os::DirectoryHandle& root, const std::string& rootPath) {
        Frame first;
        first.handle = &root;
        first.path = rootPath;
        stack_.push_back(std::move(first));
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (!frame.listed && !list(frame)) return outcome(WalkEnd::Stopped);
            if (frame.next == frame.entries.size()) {
                finish();
                continue;
            }
            if (const auto end = bounded()) return outcome(*end);
            // Copied out: descending may move the frame.
            const std::size_t index = frame.next++;
            if (const auto end = visit(stack_.size() - 1, index)) return outcome(*end);
        }
        return outcome(WalkEnd::Completed);
    }

private:
    WalkOutcome outcome(WalkEnd end) const { return WalkOutcome{end, files_}; }

    bool list(Frame& frame) {
        frame.listed = true;
        auto entries = frame.handle->readEntries();
        if (!entries) {
            // Walked as empty: a folder that cannot be read still ends.
            return report(WalkFailure{WalkFailure::Stage::List, frame.path, frame.name,
                                      stack_.size() > 1 ? stack_[stack_.size() - 2].handle : nullptr,
                                      entries.error()});
        }
        frame.entries = std::move(*entries);
        if (options_.order == WalkOrder::ByName) {
            std::sort(frame.entries.begin(), frame.entries.end(),
                      [](const os::DirectoryEntry& a, const os::DirectoryEntry& b) { return a.name < b.name; });
        }
        return true;
    }

    bool report(const WalkFailure& failure) const {
        return !options_.onFailure || options_.onFailure(failure) == WalkStep::Continue;
    }

    // The folder on top is done: with AtEntry its subtree is too; with
    // AfterFolder its subfolders now come, the last opened first.
    void finish() {
        Frame done = std::move(stack_.back());
        stack_.pop_back();
        if (options_.descent == WalkDescent::AfterFolder) {
            for (Frame& child : done.children) stack_.push_back(std::move(child));
            return;
        }
        if (stack_.empty() || !options_.onFolderDone) return;
        done.owned.reset();
        options_.onFolderDone(WalkFolderDone{done.path, done.name, *stack_.back().handle});
    }

    std::optional<WalkEnd> bounded() const {
        if (options_.cancellation.cancelled()) return WalkEnd::Cancelled;
        if (!started_) return std::nullopt;
        const os::TimePoint now = options_.limits.clock->now();
        if (options_.limits.deadline && now >= *options_.limits.deadline) return WalkEnd::Deadline;
        if (options_.limits.timeBudget.count() > 0 && now - *started_ >= options_.limits.timeBudget) {
            return WalkEnd::TimeBudget;
        }
        return std::nullopt;
    }

    bool isMarker(std::string_view name) const {
        return std::any_of(options_.markerNames.begin(), options_.markerNames.end(),
                           [&](const std::string& marker) { return equalFold(marker, name); });
    }

    std::optional<WalkEnd> visit(std::size_t at, std::size_t index) {
        Frame* frame = &stack_[at];
        const os::DirectoryEntry& entry = frame->entries[index];
        const bool reparse = isReparseEntry(entry.info);
        if (reparse && options_.links == WalkLinks::Skip) return std::nullopt;
        // One buffer for every entry's path: callbacks see it only during
        // the call, and a folder's frame takes a copy of its own.
        assignChildPath(entryPath_, frame->path, entry.name);
        const std::string& path = entryPath_;
        const WalkEntry seen{path, entry.name, entry.info, *frame->handle};
        if (options_.onMarker && !options_.markerNames.empty() && isMarker(entry.name)) options_.onMarker(seen);
        if (!reparse && entry.info.isDirectory() && options_.onFolder) options_.onFolder(seen);
        if (!reparse && entry.info.isDirectory() && options_.passFolder && options_.passFolder(seen)) return std::nullopt;
        if (reparse || !entry.info.isDirectory()) {
            if (!options_.onFile) return std::nullopt;
            if (options_.limits.maxFiles > 0 && files_ >= options_.limits.maxFiles) return WalkEnd::FileCap;
            ++files_;
            if (options_.onFile(seen) == WalkStep::Stop) return WalkEnd::Stopped;
            return std::nullopt;
        }
        auto child = frame->handle->openChild(entry.name);
        if (!child) {
            if (!report(WalkFailure{WalkFailure::Stage::Open, path, entry.name, frame->handle, child.error()})) {
                return WalkEnd::Stopped;
            }
            return std::nullopt;
        }
        Frame next;
        next.owned = std::move(*child);
        next.handle = next.owned.get();
        next.path = path;
        next.name = entry.name;
        if (options_.descent == WalkDescent::AfterFolder) {
            frame->children.push_back(std::move(next));
        } else {
            stack_.push_back(std::move(next));  // frame is not used after this
        }
        return std::nullopt;
    }

    const WalkOptions& options_;
    std::vector<Frame> stack_;
    std::optional<os::TimePoint> started_;
    std::int64_t files_ = 0;
    std::string entryPath_;
};

}  // namespace

std::string_view entryFolder(const WalkEntry& entry) {
    // The walk names every entry parent + "\\" + name.
    std::string_view folder(entry.path);
    if (folder.size() <= entry.name.size()) return folder;
    folder.remove_suffix(entry.name.size());
    if (winpath::isSeparator(folder.back()) && !folder.ends_with(":\\")) folder.remove_suffix(1);
    return folder;
}

WalkOutcome walkFolder(os::DirectoryHandle& root, const std::string& rootPath, const WalkOptions& options) {
    return Walk(options).run(root, rootPath);
}

Error cancellationError() { return Error("işlem iptal edildi"); }

bool ruleFileEligible(const os::FileInfo& info, const CleanRule& rule, os::TimePoint now) {
    if (rule.minAgeHours <= 0) return true;
    return now - info.modified >= std::chrono::hours(rule.minAgeHours);
}

RuleWithholding::RuleWithholding(const os::FileSystem& fs, const UserContentGuard& guard, const CleanRule& rule,
                                 std::string_view root)
    : guard_(guard) {
    const std::string path = winpath::clean(root);
    if (rule.keep) {
        rootKept_ = rule.keep->ruleReason(rule.key).has_value();
        if (!rootKept_) {
            keep_ = rule.keep->scope(fs, path);
            rootKept_ = keep_.rootReason().has_value();
        }
    }
    guardFolders_ = guard.anyFolderBelow(path);
}

bool RuleWithholding::passesFolder(std::string_view path) const {
    if (const UserContentGuard::Protected* kept = guard_.folderHolding(path)) {
        guard_.refuseFolder(*kept, path);
        return true;
    }
    return keep_.keepsFolder(path);
}

bool RuleWithholding::takesFile(const WalkEntry& entry, std::string_view folder, const CleanRule& rule,
                                os::TimePoint now, const KeptVisitor& kept) const {
    if (UserContentGuard::isCloudFile(entry.info.attributes)) {
        guard_.refuseCloudFile(entry.path);
        return false;
    }
    if (isReparseEntry(entry.info) || !ruleFileEligible(entry.info, rule, now)) return false;
    if (keep_.idle()) return true;
    const std::string* reason = keep_.fileReason(folder, entry.name);
    if (reason == nullptr) return true;
    if (kept) kept(entry, *reason);
    return false;
}

namespace {

// The checks every rule walk starts with: a root that does not exist has
// nothing to visit, a link is refused, a file is visited alone, and nothing
// is visited of a root the walk withholds whole. What is left is an open
// folder to walk.
struct RuleRoot {
    std::optional<Status> finished;
    std::unique_ptr<os::DirectoryHandle> handle;
    std::string path;
    os::TimePoint now;
    RuleWithholding withholding;
};

RuleRoot openRuleRoot(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                      const CancellationToken& token, std::string_view root, const WalkVisitor& visit,
                      const CleanRule& rule, const KeptVisitor& kept) {
    RuleRoot opened{.path = winpath::clean(root), .withholding = RuleWithholding(fs, guard, rule, root)};
    const auto done = [&](Status status) {
        opened.finished = std::move(status);
        return std::move(opened);
    };
    if (token.cancelled()) return done(std::unexpected(cancellationError()));
    if (opened.withholding.rootKept()) return done({});
    const auto rootInfo = fs.lstat(opened.path);
    if (!rootInfo) {
        if (rootInfo.error().isNotFound()) return done({});
        return done(std::unexpected(rootInfo.error()));
    }
    if (isReparsePoint(fs, opened.path, &*rootInfo)) return done(fail(std::string(kReparseTargetRefused)));
    opened.now = clock.now();
    // Nothing inside a protected folder is chosen, whatever the rule names.
    if (opened.withholding.passesFolder(rootInfo->isDirectory() ? opened.path : winpath::dir(opened.path))) {
        return done({});
    }

    if (!rootInfo->isDirectory()) {
        // A single-file target is visited relative to its folder, like any other.
        auto parent = fs.openDirectory(winpath::dir(opened.path));
        if (!parent) return done(std::unexpected(parent.error()));
        const std::string name = winpath::base(opened.path);
        const WalkEntry entry{opened.path, name, *rootInfo, **parent};
        if (opened.withholding.takesFile(entry, winpath::dir(opened.path), rule, opened.now, kept)) visit(entry);
        return done({});
    }
    auto handle = fs.openDirectory(opened.path);
    if (!handle) return done(std::unexpected(handle.error()));
    opened.handle = std::move(*handle);
    return opened;
}

void addFile(RuleFilesSum& sum, const os::FileInfo& info) {
    sum.bytes = addCapped(sum.bytes, info.size);
    sum.files = addCapped(sum.files, 1);
}

// One part of a pooled walk, in the sequential walk's order: a failure of
// the walk at that point, or a subfolder (opened by its task, relative to
// its parent) whose whole subtree one task walks.
struct WalkPiece {
    std::optional<Error> error;
    std::shared_ptr<os::DirectoryHandle> parent;  // null for a failure
    std::string name;
    std::string path;
    std::optional<Error> firstError;
};

// A folder the split listed itself instead of leaving it to a task; it is
// done once every piece below it is.
struct SplitFolder {
    std::shared_ptr<os::DirectoryHandle> parent;
    std::string name;
    std::string path;
};

enum class Split { Done, TooWide, Cancelled };

// Lists one folder as the sequential walk would: eligible files are visited
// here, failures and subfolders become pieces in entry order. A folder with
// more subfolders than maxPieces is left whole (TooWide) and nothing of it
// is visited.
Split splitFolder(const std::shared_ptr<os::DirectoryHandle>& folder, const std::string& path, const CleanRule& rule,
                  os::TimePoint now, const RuleWithholding& withholding, const CancellationToken& token,
                  const WalkVisitor& visit, const KeptVisitor& kept, std::vector<WalkPiece>& out,
                  std::size_t maxPieces) {
    auto entries = folder->readEntries();
    if (!entries) {
        out.push_back(WalkPiece{entries.error(), nullptr, {}, path, {}});
        return Split::Done;
    }
    const auto subfolders = static_cast<std::size_t>(std::count_if(
        entries->begin(), entries->end(),
        [](const os::DirectoryEntry& entry) { return !isReparseEntry(entry.info) && entry.info.isDirectory(); }));
    if (subfolders > maxPieces) return Split::TooWide;
    std::sort(entries->begin(), entries->end(),
              [](const os::DirectoryEntry& a, const os::DirectoryEntry& b) { return a.name < b.name; });
    std::string filePath;
    for (const os::DirectoryEntry& entry : *entries) {
        if (token.cancelled()) return Split::Cancelled;
        if (isReparseEntry(entry.info) || !entry.info.isDirectory()) {
            assignChildPath(filePath, path, entry.name);
            const WalkEntry seen{filePath, entry.name, entry.info, *folder};
            if (withholding.takesFile(seen, path, rule, now, kept)) visit(seen);
            continue;
        }
        std::string subfolder = childPath(path, entry.name);
        if (withholding.testsFolders() && withholding.passesFolder(subfolder)) continue;
        out.push_back(WalkPiece{std::nullopt, folder, entry.name, std::move(subfolder), {}});
    }
    return Split::Done;
}

// Subtrees below this many per thread are split one level further, at most
// this many levels down: enough tasks to keep every thread busy even when
// the subtrees differ in size. A split never makes more pieces than the
// last constant per thread, so that what the split holds stays small
// however wide the tree is.
constexpr std::size_t kPiecesPerThread = 4;
constexpr int kMaxSplitLevels = 3;
constexpr std::size_t kMaxPiecesPerThread = 1024;

// The options of a rule's walk below one folder: its eligible files go to
// visit, its first failure to firstError, its folders done to afterFolder.
WalkOptions ruleWalkOptions(const CancellationToken& token, const CleanRule& rule, os::TimePoint now,
                            const RuleWithholding& withholding, const WalkVisitor& visit, const KeptVisitor& kept,
                            const WalkFolderVisitor& afterFolder, std::optional<Error>& firstError) {
    WalkOptions options;
    options.cancellation = token;
    // Links come to onFile too, so that a cloud placeholder (a reparse point
    // of its provider) is refused by name; no link is ever chosen.
    options.links = WalkLinks::Visit;
    options.onFile = [&rule, now, &withholding, &visit, &kept](const WalkEntry& entry) {
        if (withholding.takesFile(entry, entryFolder(entry), rule, now, kept)) visit(entry);
        return WalkStep::Continue;
    };
    if (withholding.testsFolders()) {
        options.passFolder = [&withholding](const WalkEntry& entry) { return withholding.passesFolder(entry.path); };
    }
    options.onFailure = [&firstError](const WalkFailure& failure) {
        if (!firstError) firstError = failure.error;
        return WalkStep::Continue;
    };
    options.onFolderDone = afterFolder;
    return options;
}

}  // namespace

Status walkRuleFilesWithContext(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                                const CancellationToken& token, std::string_view root, const WalkVisitor& visit,
                                const CleanRule& rule, const WalkFolderVisitor& afterFolder, const KeptVisitor& kept) {
    RuleRoot opened = openRuleRoot(fs, clock, guard, token, root, visit, rule, kept);
    if (opened.finished) return std::move(*opened.finished);
    const os::TimePoint now = opened.now;
    std::optional<Error> firstError;
    const WalkOptions options =
        ruleWalkOptions(token, rule, now, opened.withholding, visit, kept, afterFolder, firstError);
    const WalkOutcome walked = walkFolder(*opened.handle, opened.path, options);
    if (walked.end == WalkEnd::Cancelled || token.cancelled()) return std::unexpected(cancellationError());
    if (firstError) return std::unexpected(*firstError);
    return {};
}

Status walkRuleFilesOnPool(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                           const CancellationToken& token, std::string_view root, const WalkVisitor& visit,
                           const CleanRule& rule, WalkPool* pool, const WalkFolderVisitor& afterFolder,
                           const KeptVisitor& kept) {
    if (pool == nullptr || pool->threads() < 2) {
        return walkRuleFilesWithContext(fs, clock, guard, token, root, visit, rule, afterFolder, kept);
    }
    RuleRoot opened = openRuleRoot(fs, clock, guard, token, root, visit, rule, kept);
    if (opened.finished) return std::move(*opened.finished);
    const os::TimePoint now = opened.now;
    const Status cancelled = std::unexpected(cancellationError());

    // Split from the root down while there are too few subtrees to share.
    const std::size_t maxPieces = kMaxPiecesPerThread * pool->threads();
    std::vector<WalkPiece> pieces;
    // Parents before their subfolders.
    std::vector<SplitFolder> split;
    // The root is always split: a piece per subfolder weighs about what the
    // root's listing does, which every walk of it holds anyway.
    const RuleWithholding& withholding = opened.withholding;
    if (splitFolder(std::move(opened.handle), opened.path, rule, now, withholding, token, visit, kept, pieces,
                    SIZE_MAX) ==
        Split::Cancelled) {
        return cancelled;
    }
    for (int level = 1; level < kMaxSplitLevels; ++level) {
        const auto subtrees = static_cast<std::size_t>(
            std::count_if(pieces.begin(), pieces.end(), [](const WalkPiece& piece) { return !piece.error; }));
        if (subtrees == 0 || subtrees >= kPiecesPerThread * pool->threads()) break;
        std::vector<WalkPiece> finer;
        for (std::size_t at = 0; at < pieces.size(); ++at) {
            WalkPiece& piece = pieces[at];
            if (piece.error) {
                finer.push_back(std::move(piece));
                continue;
            }
            auto child = piece.parent->openChild(piece.name);
            if (!child) {
                finer.push_back(WalkPiece{child.error(), nullptr, {}, piece.path, {}});
                continue;
            }
            // Room for this folder's subfolders beside every piece already
            // made and each one still to come.
            const std::size_t later = pieces.size() - at - 1;
            const std::size_t room = maxPieces > finer.size() + later ? maxPieces - finer.size() - later : 0;
            const std::shared_ptr<os::DirectoryHandle> folder = std::move(*child);
            const Split done =
                splitFolder(folder, piece.path, rule, now, withholding, token, visit, kept, finer, room);
            if (done == Split::Cancelled) return cancelled;
            if (done == Split::TooWide) {
                finer.push_back(std::move(piece));  // its task opens it again
                continue;
            }
            split.push_back(SplitFolder{std::move(piece.parent), piece.name, piece.path});
        }
        pieces = std::move(finer);
    }

    std::vector<std::function<void()>> tasks;
    for (WalkPiece& piece : pieces) {
        if (piece.error) continue;
        tasks.emplace_back([&piece, &rule, now, &withholding, &token, &visit, &kept, &afterFolder] {
            WalkEnd end = WalkEnd::Completed;
            {
                auto child = piece.parent->openChild(piece.name);
                if (!child) {
                    piece.firstError = child.error();
                    return;
                }
                const WalkOptions options =
                    ruleWalkOptions(token, rule, now, withholding, visit, kept, afterFolder, piece.firstError);
                end = walkFolder(**child, piece.path, options).end;
            }
            // As the sequential walk does once the subtree is done, with the
            // folder's own handle closed.
            if (afterFolder && end == WalkEnd::Completed) afterFolder(WalkFolderDone{piece.path, piece.name, *piece.parent});
        });
    }
    pool->runAll(tasks);

    // The first error is the first one in the walk's order.
    std::optional<Error> firstError;
    for (WalkPiece& piece : pieces) {
        if (!firstError && piece.error) firstError = std::move(piece.error);
        if (!firstError && piece.firstError) firstError = std::move(piece.firstError);
    }
    // Every handle below the split folders closes with the pieces; then the
    // split folders, deepest first, each closing as the last one below it goes.
    pieces.clear();
    if (token.cancelled()) return cancelled;
    for (auto folder = split.rbegin(); folder != split.rend(); ++folder) {
        if (afterFolder) afterFolder(WalkFolderDone{folder->path, folder->name, *folder->parent});
        folder->parent.reset();
    }
    if (firstError) return std::unexpected(std::move(*firstError));
    return {};
}

RuleFilesSum sumRuleFiles(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                          const CancellationToken& token, std::string_view root, const CleanRule& rule, WalkPool* pool,
                          const ProgressSink& progress) {
    RuleFilesSum sum;
    std::mutex mu;
    sum.status = walkRuleFilesOnPool(
        fs, clock, guard, token, root,
        [&](const WalkEntry& entry) {
            progress.enterFolder(&entry.parent, entryFolder(entry));
            progress.fileDone(entry.info.size);
            std::lock_guard lock(mu);
            addFile(sum, entry.info);
        },
        rule, pool, {},
        [&](const WalkEntry& entry, const std::string& reason) {
            std::lock_guard lock(mu);
            auto part = std::find_if(sum.kept.begin(), sum.kept.end(),
                                     [&](const KeptFilesSum& known) { return known.reason == reason; });
            if (part == sum.kept.end()) part = sum.kept.insert(sum.kept.end(), KeptFilesSum{reason, 0, 0});
            part->bytes = addCapped(part->bytes, entry.info.size);
            part->files = addCapped(part->files, 1);
        });
    return sum;
}

}  // namespace tidora
