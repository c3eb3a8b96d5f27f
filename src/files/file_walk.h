#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancellation.h"
#include "common/error.h"
#include "common/operation_progress.h"
#include "files/user_content_guard.h"
#include "files/walk_pool.h"
#include "os/os.h"
#include "records/records.h"

// The one folder walker. Every tree the program reads or removes (a rule's
// targets, emptied folders, quarantine jobs) is walked here, iteratively:
// an explicit stack of open folders keeps deep trees off the call stack.
namespace tidora {

// One entry as the walk found it. parent is the open folder that holds it,
// so that whoever acts on the entry can do so relative to a handle the walk
// opened without following links.
struct WalkEntry {
    const std::string& path;
    std::string_view name;
    const os::FileInfo& info;
    os::DirectoryHandle& parent;
};

// The folder that holds the entry, as a part of its path.
std::string_view entryFolder(const WalkEntry& entry);

// A folder below the root whose whole subtree has been walked; its own handle
// is already closed, so parent can remove it.
struct WalkFolderDone {
    const std::string& path;
    std::string_view name;
    os::DirectoryHandle& parent;
};

// A folder that could not be listed (parent null for the root) or a subfolder
// that could not be opened (parent set, name its entry).
struct WalkFailure {
    enum class Stage { List, Open };
    Stage stage;
    const std::string& path;
    std::string_view name;
    os::DirectoryHandle* parent;
    const Error& error;
};

// Whether the walk goes on after a callback.
enum class WalkStep { Continue, Stop };

// The order of a folder's entries: sorted by name (byte order of the UTF-8
// names), or as the file system lists them.
enum class WalkOrder { ByName, AsListed };

// When subfolders are walked, depth first either way. AtEntry: a subfolder is
// walked as soon as its entry comes. AfterFolder: every entry of a folder is
// seen first (subfolders opened as their entries come), then its subfolders,
// the last opened first.
enum class WalkDescent { AtEntry, AfterFolder };

// Links, junctions and every other reparse point are never entered. Skip:
// never visited either. Visit: handed to onFile like files (a link to a
// folder too), so the caller can refuse or remove the entry itself.
enum class WalkLinks { Skip, Visit };

// Bounds for scans that must not run away; zero or empty is no bound. The
// time bounds are read from clock (required when either is set) at every
// entry; a cap on files ends the walk before the file beyond it.
struct WalkLimits {
    std::int64_t maxFiles = 0;
    std::chrono::milliseconds timeBudget{0};
    std::optional<os::TimePoint> deadline;
    const os::Clock* clock = nullptr;
};

struct WalkOptions {
    WalkOrder order = WalkOrder::ByName;
    WalkDescent descent = WalkDescent::AtEntry;
    WalkLinks links = WalkLinks::Skip;
    // Seen before every entry; a cancelled walk ends at once.
    CancellationToken cancellation;
    WalkLimits limits;
    // Every file (and link, with WalkLinks::Visit). Unset: files are passed by.
    std::function<WalkStep(const WalkEntry&)> onFile;
    // Every subfolder (never a link) as its entry comes, before it is opened.
    std::function<void(const WalkEntry&)> onFolder;
    // Every subfolder (never a link) after onFolder, before it is opened;
    // false passes it by with its whole subtree. Unset: every one is entered.
    std::function<bool(const WalkEntry&)> enterFolder;
    // After each subfolder's subtree (WalkDescent::AtEntry only; never the root).
    std::function<void(const WalkFolderDone&)> onFolderDone;
    // A folder that cannot be listed is walked as empty, a subfolder that
    // cannot be opened is passed by; unset: the walk goes on silently.
    std::function<WalkStep(const WalkFailure&)> onFailure;
    // Entries (files or folders, never skipped links) whose name equals one
    // of these, ignoring case, are handed to onMarker before anything else
    // is done with them.
    std::vector<std::string> markerNames;
    std::function<void(const WalkEntry&)> onMarker;
};

// How a walk ended. Stopped: a callback asked to.
enum class WalkEnd { Completed, Stopped, Cancelled, FileCap, TimeBudget, Deadline };

struct [[nodiscard]] WalkOutcome {
    WalkEnd end = WalkEnd::Completed;
    std::int64_t files = 0;  // files (and links) handed to onFile
};

// Walks everything below the open folder root, whose path names the entries
// (path + "\\" + name). Only the handles the walk opens are used: a folder
// swapped for a link after it was listed cannot redirect it.
WalkOutcome walkFolder(os::DirectoryHandle& root, const std::string& rootPath, const WalkOptions& options);

// One eligible file of a rule's target.
using WalkVisitor = std::function<void(const WalkEntry& entry)>;

// What a walk reports when its token was cancelled.
Error cancellationError();

inline constexpr std::string_view kReparseTargetRefused =
    "sembol bağlantısı veya reparse point hedef olarak kabul edilmedi";

// Whether the rule's age limit lets the file go, at the given moment.
bool ruleFileEligible(const os::FileInfo& info, const CleanRule& rule, os::TimePoint now);

// A folder below a rule's root whose subtree has been walked.
using WalkFolderVisitor = std::function<void(const WalkFolderDone& folder)>;

// Visits every eligible file under root: depth first, each folder's entries
// in name order, links and junctions neither followed nor visited. What the
// guard keeps is never eligible, whatever the rule: a root inside a protected
// folder has nothing to visit, a protected folder below it is passed by, a
// cloud file is passed over; each refusal is remembered by the guard. A root
// that does not exist has nothing to visit; a root that is a link is refused;
// a root that is a file is visited alone, relative to its folder. Errors
// inside the tree are remembered (the first one is returned) and the walk
// goes on; cancellation is seen at every entry. afterFolder, when set, sees
// every folder below root (never root) once its subtree is done and its own
// handle closed, deepest first, so that it can remove it.
Status walkRuleFilesWithContext(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                                const CancellationToken& token, std::string_view root, const WalkVisitor& visit, const CleanRule& rule,
                                const WalkFolderVisitor& afterFolder = {});

// What walkRuleFilesWithContext does, with the subtrees below root (split a
// level or two further while they are few) walked side by side on pool when
// it has two threads or more; without, it is that walk. visit and
// afterFolder are called from the pool's threads, several at a time, so
// they must be safe for that. Each eligible file is visited once, and every
// folder below root is handed to afterFolder once its subtree is done and
// its own handle closed, as there. The status is the sequential walk's: the
// first error in its order, or the cancellation error when the token was
// cancelled (a cancelled pooled walk hands no split folder to afterFolder).
Status walkRuleFilesOnPool(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                           const CancellationToken& token, std::string_view root, const WalkVisitor& visit, const CleanRule& rule, WalkPool* pool,
                           const WalkFolderVisitor& afterFolder = {});

// Size and number of a rule's eligible files under root, with the walk's
// status. Must be used: it carries the status.
struct [[nodiscard]] RuleFilesSum {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    Status status;
};

// What walkRuleFilesOnPool finds, summed: the sequential walk's result to
// the byte, since the totals do not depend on the order of additions. Each
// file counted is published through progress as it is.
RuleFilesSum sumRuleFiles(const os::FileSystem& fs, const os::Clock& clock, const UserContentGuard& guard,
                          const CancellationToken& token, std::string_view root, const CleanRule& rule, WalkPool* pool,
                          const ProgressSink& progress = {});

}  // namespace tidora
