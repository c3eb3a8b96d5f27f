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

// What a walk reports when its token was cancelled.
Error cancellationError();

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

}  // namespace tidora
