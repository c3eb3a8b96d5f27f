#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/cancellation.h"
#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

// One eligible file as the walk found it. parent is the open folder that
// holds it, so that whoever acts on the file can do so relative to a handle
// the walk opened without following links.
struct WalkEntry {
    const std::string& path;
    std::string_view name;
    const os::FileInfo& info;
    os::DirectoryHandle& parent;
};

using WalkVisitor = std::function<void(const WalkEntry& entry)>;

// A folder the walk reached (the root included), before it is listed.
struct WalkDirectory {
    const std::string& path;
    std::string_view name;
    const os::FileInfo& info;
};

// Why a walk ended.
enum class WalkStop { Finished, Cancelled, TimeLimit, FileLimit, Failed };

// What a bounded walk adds to the plain one. The defaults change nothing.
struct WalkOptions {
    // Past this instant of the Os clock the walk stops at the next entry
    // (TimeLimit); zero: no limit.
    os::TimePoint deadline{};
    // Once this many files were visited the walk stops (FileLimit); 0: none.
    std::int64_t maxFiles = 0;
    // Called for every folder reached, the root first, with its name: the
    // place to notice folder names. Links are not reached.
    std::function<void(const WalkDirectory&)> visitDirectory;
    // Called with every error met inside the tree, not only the first.
    std::function<void(const Error&)> onError;
    // When set, told why the walk ended.
    WalkStop* stop = nullptr;
};

// What a walk reports when its token was cancelled.
Error cancellationError();
// What a bounded walk reports when it stopped at its time or file limit.
Error walkTimeLimitError();
Error walkFileLimitError();

inline constexpr std::string_view kReparseTargetRefused =
    "sembol bağlantısı veya reparse point hedef olarak kabul edilmedi";

// Whether the rule's age limit lets the file go, at the given moment.
bool ruleFileEligible(const os::FileInfo& info, const CleanRule& rule, os::TimePoint now);

// Visits every eligible file under root: depth first, each folder's entries
// in name order, links and junctions neither followed nor visited. Errors
// inside the tree are remembered (the first one is returned) and the walk
// goes on; cancellation is seen at every entry.
Status walkRuleFilesWithContext(const os::Os& os, const CancellationToken& token, std::string_view root,
                                const WalkVisitor& visit, const CleanRule& rule);

// The same walk with limits and hooks. A stop at a limit returns an error
// whose text names the limit; options.stop tells it from other errors.
Status walkRuleFilesWithContext(const os::Os& os, const CancellationToken& token, std::string_view root,
                                const WalkVisitor& visit, const CleanRule& rule, const WalkOptions& options);

}  // namespace tidora
