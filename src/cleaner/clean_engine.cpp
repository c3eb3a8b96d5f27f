#include "cleaner/clean_engine.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "cleaner/analysis.h"
#include "cleaner/commands.h"
#include "cleaner/file_walk.h"
#include "cleaner/platform_paths.h"
#include "cleaner/quarantine_move.h"
#include "cleaner/rules.h"
#include "common/counters.h"
#include "common/system_programs.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultCommandTimeout = 300s;

std::string format(const char* pattern, std::int64_t a) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, static_cast<long long>(a));
    return buffer;
}

std::string format(const char* pattern, std::int64_t a, std::int64_t b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, static_cast<long long>(a), static_cast<long long>(b));
    return buffer;
}

void addCounters(PathCleanCounters& sum, const PathCleanCounters& part) {
    sum.processed = addCapped(sum.processed, part.processed);
    sum.freedBytes = addCapped(sum.freedBytes, part.freedBytes);
    sum.quarantinedBytes = addCapped(sum.quarantinedBytes, part.quarantinedBytes);
    sum.failed = addCapped(sum.failed, part.failed);
    sum.inUse = addCapped(sum.inUse, part.inUse);
}

// ok, status and message of a file-system action from its sums.
void wordOutcome(ActionResult& action, const PathCleanCounters& sums) {
    const std::int64_t p = sums.processed;
    const std::int64_t u = sums.inUse;
    action.ok = true;
    action.status = "completed";
    if (sums.failed > 0) {
        if (p == 0) {
            action.ok = false;
            action.status = "failed";
            action.message = format("%lld dosya temizlenemedi.", sums.failed);
        } else {
            action.message = format("%lld dosya işlendi, %lld dosya temizlenemedi.", p, sums.failed);
        }
    } else if (sums.quarantinedBytes > 0) {
        action.message = u > 0 ? format("%lld dosya karantinaya taşındı (%lld kullanımda olan dosya güvenle atlandı).", p, u)
                               : format("%lld dosya karantinaya taşındı.", p);
    } else if (p == 0) {
        action.message = u > 0 ? format("%lld dosya Windows/uygulama tarafından kullanımda olduğu için güvenle atlandı.", u)
                               : "Kurala uygun temizlenecek dosya bulunamadı.";
    } else {
        action.message = u > 0 ? format("%lld dosya kalıcı olarak temizlendi (%lld kullanımda olan dosya güvenle atlandı).", p, u)
                               : format("%lld dosya kalıcı olarak temizlendi.", p);
    }
}

std::optional<Result<std::uint64_t>> firstPathFreeBytes(const os::Os& os, const CleanRule& rule) {
    if (rule.paths.isEmpty()) return std::nullopt;
    return volumeFreeBytes(os, rule.paths[0]);
}

// Counts from the scans before and after a command, never negative.
void applyScanDifference(ActionResult& action, const RuleTotals& before, const RuleTotals& after) {
    action.deletedFiles = std::max<std::int64_t>(before.files - after.files, 0);
    action.freedBytes = std::max<std::int64_t>(before.bytes - after.bytes, 0);
}

}  // namespace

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

Result<std::uint64_t> volumeFreeBytes(const os::Os& os, std::string_view path) {
    const auto info = os.stat(path);
    const std::string folder = (info && info->isDirectory()) ? std::string(path) : winpath::dir(path);
    return os.volumeFreeBytes(folder);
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

void pruneEmptyDirectories(const os::Os& os, const std::string& root, const std::vector<std::string>& allowedRoots) {
    const auto info = os.lstat(root);
    if (!info || !info->isDirectory() || isReparsePoint(os, root, &*info)) return;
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
    auto rootHandle = os.openDirectory(root);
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

RuleTotals scanRuleTotals(const os::Os& os, const CleanRule& rule) {
    RuleTotals totals;
    for (const std::string& path : rule.paths) {
        const RulePathScan scan = scanRulePathWithContext(os, CancellationToken(), path, rule);
        totals.bytes = addCapped(totals.bytes, scan.bytes);
        totals.files = addCapped(totals.files, scan.files);
    }
    return totals;
}

ActionResult executeCommandRule(const os::Os& os, const CleanRule& rule) {
    const RuleTotals before = scanRuleTotals(os, rule);
    const auto freeBefore = firstPathFreeBytes(os, rule);
    const auto timeout = rule.commandTimeout.count() > 0
                             ? std::chrono::duration_cast<std::chrono::milliseconds>(rule.commandTimeout)
                             : std::chrono::milliseconds(kDefaultCommandTimeout);
    ActionResult action = runCommandAction(os, rule.name, timeout, rule.command, rule.commandArgs.items());
    action.requiresAdmin = rule.requiresAdmin;
    action.reversible = false;
    action.status = action.ok ? "completed" : "failed";
    if (!action.ok) return action;
    applyScanDifference(action, before, scanRuleTotals(os, rule));
    if (freeBefore) {
        if (const auto gain = measuredGain(*freeBefore, volumeFreeBytes(os, rule.paths[0]))) {
            action.freedBytes = std::max(action.freedBytes, *gain);
        }
    }
    return action;
}

ActionResult executeDeliveryOptimizationRule(const os::Os& os, const CleanRule& rule) {
    const RuleTotals before = scanRuleTotals(os, rule);
    const auto freeBefore = firstPathFreeBytes(os, rule);
    const auto powershell = trustedSystemCommand(os, kPowerShellInSystemFolder);
    if (!powershell) {
        ActionResult action;
        action.name = rule.name;
        action.status = "failed";
        action.requiresAdmin = true;
        action.message = powershell.error().text();
        return action;
    }
    ActionResult action = runCommandAction(
        os, rule.name, kDefaultCommandTimeout, *powershell,
        {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
         "Delete-DeliveryOptimizationCache -Force -ErrorAction Stop"});
    action.requiresAdmin = true;
    action.reversible = false;
    action.status = action.ok ? "completed" : "failed";
    if (!action.ok) return action;
    applyScanDifference(action, before, scanRuleTotals(os, rule));
    if (freeBefore) {
        // The measured gain replaces the scan difference here, even when smaller.
        if (const auto gain = measuredGain(*freeBefore, volumeFreeBytes(os, rule.paths[0]))) action.freedBytes = *gain;
    }
    return action;
}

Status emptyRecycleBin(const os::Shell& shell) {
    const auto result = shell.emptyRecycleBin();
    if (!result) return failWrapped("geri dönüşüm kutusu boşaltılamadı", result.error());
    if (*result < 0) {
        char text[80];
        std::snprintf(text, sizeof text, "geri dönüşüm kutusu boşaltılamadı: HRESULT 0x%08X",
                      static_cast<unsigned>(*result));
        return fail(text);
    }
    return {};
}

ActionResult executeRecycleBinRule(const os::Os& os, const CleanRule& rule) {
    ActionResult action;
    action.name = rule.name;
    const auto before = queryRecycleBin(os);
    if (!before) {
        action.status = "failed";
        action.message = before.error().text();
        return action;
    }
    if (before->items == 0) {
        action.ok = true;
        action.status = "completed";
        action.message = "Geri dönüşüm kutusu zaten boş.";
        return action;
    }
    if (const Status emptied = emptyRecycleBin(os); !emptied) {
        action.failed = 1;
        action.status = "failed";
        action.message = emptied.error().text();
        return action;
    }
    const RecycleBinTotals after = queryRecycleBin(os).value_or(RecycleBinTotals{});
    action.deletedFiles = std::max<std::int64_t>(before->items - after.items, 0);
    action.freedBytes = std::max<std::int64_t>(before->bytes - after.bytes, 0);
    action.ok = true;
    action.status = "completed";
    action.message = format("%lld geri dönüşüm kutusu öğesi kalıcı olarak silindi.", action.deletedFiles);
    return action;
}

RuleExecution executeRule(const os::Os& os, const std::vector<std::string>& allowedRoots,
                          QuarantineManifest* manifest, const CleanRule& rule, const CleanRequest& request) {
    RuleExecution execution;
    if (rule.handler == kHandlerCommand) {
        execution.actions.push_back(executeCommandRule(os, rule));
        return execution;
    }
    if (rule.handler == kHandlerRecycleBin) {
        execution.actions.push_back(executeRecycleBinRule(os, rule));
        return execution;
    }
    if (rule.handler == kHandlerDeliveryOptimization) {
        execution.actions.push_back(executeDeliveryOptimizationRule(os, rule));
        return execution;
    }
    const bool quarantineMode = request.quarantine && rule.reversible && manifest != nullptr;
    PathCleanCounters sums;
    for (const std::string& path : rule.paths) {
        PathCleanOutcome outcome;
        if (quarantineMode) {
            QuarantineOutcome moved = quarantineRulePath(os, path, allowedRoots, manifest, rule);
            outcome = {moved.counters, std::move(moved.status)};
        } else {
            outcome = cleanRulePath(os, path, allowedRoots, rule);
        }
        if (!outcome.status) {
            execution.warnings.push_back(path + ": " + outcome.status.error().text());
            if (outcome.counters.failed == 0 && outcome.counters.inUse == 0) outcome.counters.failed = 1;
        }
        addCounters(sums, outcome.counters);
    }
    ActionResult action;
    action.name = rule.name;
    action.requiresAdmin = rule.requiresAdmin;
    action.reversible = quarantineMode && sums.quarantinedBytes > 0;
    action.deletedFiles = sums.processed;
    action.freedBytes = sums.freedBytes;
    action.quarantinedBytes = sums.quarantinedBytes;
    action.failed = sums.failed;
    wordOutcome(action, sums);
    execution.actions.push_back(std::move(action));
    return execution;
}

}  // namespace tidora
