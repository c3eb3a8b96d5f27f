#include "files/file_walk.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "catalog/platform_paths.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

// Attributes from the listing decide: a link or any other reparse point is
// never entered or visited.
bool isReparseEntry(const os::FileInfo& info) { return info.isLink() || info.hasReparseAttribute(); }

std::string childPath(const std::string& parent, std::string_view name) {
    std::string path = parent;
    if (!path.empty() && !winpath::isSeparator(path.back())) path += winpath::kSeparator;
    path += name;
    return path;
}

// One open folder on the way down, with its sorted entries and how far the
// walk has come through them. An explicit stack keeps deep trees off the
// call stack.
struct Frame {
    std::unique_ptr<os::DirectoryHandle> handle;
    std::string path;
    std::vector<os::DirectoryEntry> entries;
    std::size_t next = 0;
};

}  // namespace

Error cancellationError() { return Error("işlem iptal edildi"); }
Error walkTimeLimitError() { return Error("tarama süre sınırına ulaştı"); }
Error walkFileLimitError() { return Error("tarama dosya sınırına ulaştı"); }

bool ruleFileEligible(const os::FileInfo& info, const CleanRule& rule, os::TimePoint now) {
    if (rule.minAgeHours <= 0) return true;
    return now - info.modified >= std::chrono::hours(rule.minAgeHours);
}

Status walkRuleFilesWithContext(const os::Os& os, const CancellationToken& token, std::string_view root,
                                const WalkVisitor& visit, const CleanRule& rule) {
    return walkRuleFilesWithContext(os, token, root, visit, rule, WalkOptions{});
}

Status walkRuleFilesWithContext(const os::Os& os, const CancellationToken& token, std::string_view root,
                                const WalkVisitor& visit, const CleanRule& rule, const WalkOptions& options) {
    const auto ended = [&](WalkStop why) {
        if (options.stop) *options.stop = why;
    };
    const auto failed = [&](const Error& error) -> Status {
        ended(WalkStop::Failed);
        return std::unexpected(error);
    };
    const auto cancelled = [&]() -> Status {
        ended(WalkStop::Cancelled);
        return std::unexpected(cancellationError());
    };
    // The limits are looked at before every entry, the root included.
    const auto limitReached = [&]() -> std::optional<Status> {
        if (token.cancelled()) return cancelled();
        if (options.deadline != os::TimePoint{} && os.now() > options.deadline) {
            ended(WalkStop::TimeLimit);
            return Status(std::unexpected(walkTimeLimitError()));
        }
        return std::nullopt;
    };
    std::int64_t files = 0;
    const auto countFile = [&]() -> std::optional<Status> {
        ++files;
        if (options.maxFiles > 0 && files >= options.maxFiles) {
            ended(WalkStop::FileLimit);
            return Status(std::unexpected(walkFileLimitError()));
        }
        return std::nullopt;
    };
    ended(WalkStop::Finished);

    if (auto stop = limitReached()) return *stop;
    const std::string rootPath = winpath::clean(root);
    const auto rootInfo = os.lstat(rootPath);
    if (!rootInfo) {
        if (rootInfo.error().isNotFound()) return {};
        return failed(rootInfo.error());
    }
    if (isReparsePoint(os, rootPath, &*rootInfo)) return failed(Error(std::string(kReparseTargetRefused)));
    const os::TimePoint now = os.now();

    if (!rootInfo->isDirectory()) {
        // A single-file target is visited relative to its folder, like any other.
        if (!ruleFileEligible(*rootInfo, rule, now)) return {};
        auto parent = os.openDirectory(winpath::dir(rootPath));
        if (!parent) return failed(parent.error());
        const std::string name = winpath::base(rootPath);
        visit(WalkEntry{rootPath, name, *rootInfo, **parent});
        if (auto stop = countFile()) return *stop;
        return {};
    }

    std::optional<Error> firstError;
    const auto remember = [&](const Error& error) {
        if (options.onError) options.onError(error);
        if (!firstError) firstError = error;
    };
    const auto open = [&](std::unique_ptr<os::DirectoryHandle> handle, std::string path) -> std::optional<Frame> {
        auto entries = handle->readEntries();
        if (!entries) {
            remember(entries.error());
            return std::nullopt;
        }
        std::sort(entries->begin(), entries->end(),
                  [](const os::DirectoryEntry& a, const os::DirectoryEntry& b) { return a.name < b.name; });
        return Frame{std::move(handle), std::move(path), std::move(*entries), 0};
    };

    std::vector<Frame> stack;
    {
        auto handle = os.openDirectory(rootPath);
        if (!handle) return failed(handle.error());
        if (options.visitDirectory) {
            const std::string name = winpath::base(rootPath);
            options.visitDirectory(WalkDirectory{rootPath, name, *rootInfo});
        }
        if (auto frame = open(std::move(*handle), rootPath)) stack.push_back(std::move(*frame));
    }
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        if (auto stop = limitReached()) return *stop;
        const os::DirectoryEntry& entry = frame.entries[frame.next++];
        if (isReparseEntry(entry.info)) continue;
        std::string path = childPath(frame.path, entry.name);
        if (entry.info.isDirectory()) {
            if (options.visitDirectory) options.visitDirectory(WalkDirectory{path, entry.name, entry.info});
            auto child = frame.handle->openChild(entry.name);
            if (!child) {
                remember(child.error());
                continue;
            }
            if (auto next = open(std::move(*child), std::move(path))) stack.push_back(std::move(*next));
            continue;
        }
        if (ruleFileEligible(entry.info, rule, now)) {
            visit(WalkEntry{path, entry.name, entry.info, *frame.handle});
            if (auto stop = countFile()) return *stop;
        }
    }
    if (token.cancelled()) return cancelled();
    if (firstError) return failed(*firstError);
    return {};
}

}  // namespace tidora
