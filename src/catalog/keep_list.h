#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

// The keep list: what the user never wants cleaned. Its rules, each in one
// line:
//   1. A folder entry keeps the folder and everything below it.
//   2. A files entry keeps files by a name pattern ("*", "?", "[a-z]"), in
//      every folder ("*.psd") or in one folder and below ("C:\Proj\*.log").
//   3. A rule entry keeps every target of that rule.
//   4. Paths compare as Windows compares them: letter case ignored,
//      separators normalised, "." and ".." resolved.
//   5. A folder reached through a link or junction is known by both of its
//      spellings, so neither way round escapes the list.
// The list only ever withholds; it never widens what a clean may touch.
namespace tidora {

inline constexpr std::size_t kMaxKeepEntries = 500;
inline constexpr std::size_t kMaxKeepEntryLength = 4096;

// The entry in its stored form (a cleaned path, a trimmed key), or the
// Turkish reason it cannot be kept.
Result<KeepEntry> normalizeKeepEntry(const KeepEntry& entry);

// The reason shown beside what an entry keeps.
std::string keepReason(const KeepEntry& entry);

class KeepScope;

class KeepList {
public:
    // entries are normalised and de-duplicated here; an entry that does
    // not normalise is dropped (the settings decoder has refused it
    // already). Folders that exist are also known with their links resolved.
    static std::shared_ptr<const KeepList> build(const os::FileSystem& fs, const std::vector<KeepEntry>& entries);

    const std::vector<KeepEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // The reason the whole rule is kept, if it is.
    std::optional<std::string> ruleReason(std::string_view ruleKey) const;
    // The reason path is kept by a folder entry at or above it.
    std::optional<std::string> folderReason(std::string_view path) const;
    // The reason of the first folder entry strictly below path, or of a
    // files entry whose folder lies strictly below it: a folder that holds
    // something kept.
    std::optional<std::string> reasonInside(std::string_view path) const;

    // What a walk below root must withhold, spelled as the walk spells paths.
    KeepScope scope(const os::FileSystem& fs, std::string_view root) const;

private:
    friend class KeepScope;
    struct Folder {
        std::string path;    // cleaned, in one of its spellings
        std::string folded;  // path, case-folded
        std::string reason;
    };
    struct Pattern {
        std::vector<Folder> folders;  // empty: in every folder
        std::string foldedName;
        std::string reason;
    };
    std::vector<KeepEntry> entries_;
    std::vector<Folder> folders_;
    std::vector<Pattern> patterns_;
};

// One walk's share of the keep list below its root.
class KeepScope {
public:
    // Why the whole root is kept, if it is.
    const std::optional<std::string>& rootReason() const { return rootReason_; }
    // Kept folders strictly below the root, each with its reason; the walk
    // does not enter them.
    struct Inside {
        std::string path;
        std::string reason;
    };
    const std::vector<Inside>& foldersInside() const { return inside_; }

    // Nothing to check for any folder or file below the root.
    bool idle() const { return inside_.empty() && patterns_.empty(); }
    // The reason of anything this scope withholds: the root, a folder
    // inside, a pattern; none when it withholds nothing.
    std::optional<std::string> anyReason() const;
    // Whether the walk must pass the folder by (path spelled as the walk
    // spells it, below the root).
    bool keepsFolder(std::string_view path) const;
    // The reason a file (its folder and name) is kept, or null: by a pattern,
    // or by a folder entry that names the file itself.
    const std::string* fileReason(std::string_view folder, std::string_view name) const;

private:
    friend class KeepList;
    struct Pattern {
        std::vector<std::string> foldedFolders;  // empty: every folder below the root
        std::string foldedName;
        std::string reason;
    };
    std::optional<std::string> rootReason_;
    std::vector<Inside> inside_;
    std::vector<std::string> insideFolded_;
    std::vector<Pattern> patterns_;
};

// Why a target of the rule is withheld as a whole, if it is: the rule is
// kept, a folder entry covers the target, or (for a rule whose own program
// or system call cleans the target, which cannot spare a part of it)
// anything below the target is kept. path is empty for the Recycle Bin.
std::optional<std::string> wholeTargetKeptReason(const os::FileSystem& fs, const CleanRule& rule,
                                                 std::string_view path);

// The rules with the keep list attached (null: nothing kept).
std::vector<CleanRule> withKeepList(std::vector<CleanRule> rules, const std::shared_ptr<const KeepList>& keep);
// The keep list a snapshot of rules was taken under: withKeepList attaches
// the same one to every rule. Null: nothing kept.
std::shared_ptr<const KeepList> keepListOf(const std::vector<CleanRule>& rules);

}  // namespace tidora
