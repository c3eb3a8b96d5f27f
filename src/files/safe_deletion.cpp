#include "files/safe_deletion.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "catalog/platform_paths.h"
#include "common/counters.h"
#include "common/windows_path.h"
#include "files/file_walk.h"

namespace tidora {

bool isSafeTarget(std::string_view path, const std::vector<std::string>& allowedRoots) {
    if (!winpath::isAbsolute(path)) return false;
    const std::string cleaned = winpath::clean(path);
    const std::size_t volume = winpath::volumeNameLength(cleaned);
    if (cleaned == "." || volume == 0) return false;
    // Nothing but the volume: C:, C:\, \\host\share, \\host\share\.
    if (cleaned.size() <= volume + 1 || cleaned.ends_with(":\\")) return false;
    for (const std::string& root : allowedRoots) {
        if (!winpath::isAbsolute(root)) continue;
        const std::string cleanRoot = winpath::clean(root);
        if (winpath::samePath(cleaned, cleanRoot) || winpath::isWithinPath(cleaned, cleanRoot)) return true;
    }
    return false;
}

Result<std::uint64_t> volumeFreeBytes(const os::FileSystem& fs, std::string_view path) {
    const auto info = fs.stat(path);
    const std::string folder = (info && info->isDirectory()) ? std::string(path) : winpath::dir(path);
    return fs.volumeFreeBytes(folder);
}

std::optional<std::int64_t> measuredGain(const Result<std::uint64_t>& before, const Result<std::uint64_t>& after) {
    if (!before || !after) return std::nullopt;
    if (*after <= *before) return 0;
    const std::uint64_t gain = *after - *before;
    return gain > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(gain);
}

PathCleanOutcome cleanRulePath(const os::Os& os, const std::string& target, const std::vector<std::string>& allowedRoots,
                               const CleanRule& rule) {
    PathCleanOutcome outcome;
    PathCleanCounters& counters = outcome.counters;
    if (!isSafeTarget(target, allowedRoots)) {
        counters.failed = 1;
        outcome.status = fail("temizlik hedefi güvenli sınırlar dışında");
        return outcome;
    }
    const auto before = volumeFreeBytes(os, target);
    outcome.status = walkRuleFilesWithContext(
        os, CancellationToken(), target,
        [&](const WalkEntry& entry) {
            if (!isSafeTarget(entry.path, allowedRoots)) {
                ++counters.failed;
                return;
            }
            if (os.isFileInUse(entry.path)) {
                ++counters.inUse;
                return;
            }
            // Relative to the folder the walk holds open: a folder on the way
            // swapped for a link since cannot redirect the deletion.
            const Status deleted = entry.parent.deleteFile(entry.name);
            if (deleted) {
                counters.processed = addCapped(counters.processed, 1);
                counters.freedBytes = addCapped(counters.freedBytes, entry.info.size);
            } else if (deleted.error().isInUse() || os.isFileInUse(entry.path)) {
                ++counters.inUse;
            } else {
                ++counters.failed;
            }
        },
        rule);
    pruneEmptyDirectories(os, target, allowedRoots);
    if (const auto gain = measuredGain(before, volumeFreeBytes(os, target))) {
        counters.freedBytes = std::max(counters.freedBytes, *gain);
    }
    return outcome;
}

void pruneEmptyDirectories(const os::FileSystem& fs, const std::string& root, const std::vector<std::string>& allowedRoots) {
    const auto info = fs.lstat(root);
    if (!info || !info->isDirectory() || isReparsePoint(fs, root, &*info)) return;
    struct Frame {
        std::unique_ptr<os::DirectoryHandle> handle;
        std::string path;
        std::string name;
        std::vector<os::DirectoryEntry> entries;
        std::size_t next = 0;
    };
    const auto open = [](std::unique_ptr<os::DirectoryHandle> handle, std::string path, std::string name) {
        Frame frame{std::move(handle), std::move(path), std::move(name), {}, 0};
        if (auto entries = frame.handle->readEntries()) {
            frame.entries = std::move(*entries);
            std::sort(frame.entries.begin(), frame.entries.end(),
                      [](const auto& a, const auto& b) { return a.name < b.name; });
        }
        return frame;
    };
    auto rootHandle = fs.openDirectory(root);
    if (!rootHandle) return;
    std::vector<Frame> stack;
    stack.push_back(open(std::move(*rootHandle), winpath::clean(root), ""));
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.entries.size()) {
            const os::DirectoryEntry& entry = frame.entries[frame.next++];
            if (!entry.info.isDirectory() || entry.info.isLink() || entry.info.hasReparseAttribute()) continue;
            auto child = frame.handle->openChild(entry.name);
            if (!child) continue;  // unreadable: skipped with its subtree
            std::string path = frame.path + "\\" + entry.name;
            stack.push_back(open(std::move(*child), std::move(path), entry.name));
            continue;
        }
        // Children are done; the folder itself goes if it is now empty.
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) break;
        done.handle.reset();
        // A folder that is not empty yet, or is held, simply stays: the clean
        // counts files, and a later clean tries the folder again.
        if (isSafeTarget(done.path, allowedRoots)) (void)stack.back().handle->removeEmptyDirectory(done.name);
    }
}

}  // namespace tidora
