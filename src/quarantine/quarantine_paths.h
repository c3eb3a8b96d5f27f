#pragma once

// Where the quarantine keeps its jobs and how a job's folder is laid out:
// the two roots, a job's folder, the folders and names of the stored copies,
// and the checks that every folder on the way is a plain folder.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/platform_paths.h"
#include "common/error.h"
#include "os/os.h"

namespace tidora {

// The longest name of a file in a job's "files" folder, in bytes.
inline constexpr std::size_t kMaxStoredNameBytes = 255;
// Copies are spread over folders of at most this many below "files": moving
// a file into a folder costs more the more the folder holds where a name is
// looked up ignoring case by reading the folder (under Wine, every rename).
inline constexpr std::size_t kStoredFilesPerFolder = 256;
// The folder below "files" of the copy numbered number in its job.
std::string storedFolderFor(std::size_t number);
bool validStoredFolderName(std::string_view name);

// The roots of the quarantine jobs; empty when the state folder is unavailable.
std::string quarantineRoot(const os::Os& os);
std::string legacyQuarantineRoot(const os::Os& os);
// Both roots (as the two functions above give them) with the folders they
// lie in, from one resolution of the system's folders; all empty when those
// cannot be resolved.
struct QuarantineRoots {
    std::string root;
    std::string rootBase;  // LocalAppData
    std::string legacyRoot;
    std::string legacyRootBase;  // RoamingAppData
};
QuarantineRoots quarantineRoots(const os::Os& os);
// Both roots from folders already resolved.
QuarantineRoots quarantineRoots(const PlatformPaths& paths);
std::string quarantineDir(const os::Os& os, std::string_view id);
std::string quarantineDirAtRoot(std::string_view root, std::string_view id);

bool validQuarantineId(std::string_view id);
bool validStoredQuarantineName(std::string_view name);
bool validAbsoluteCleanPath(std::string_view path);

struct StorageRootAndBase {
    std::string root;
    std::string base;
};
StorageRootAndBase quarantineStorageRootAndBase(const os::Os& os, std::string_view jobDir);
StorageRootAndBase quarantineStorageRootAndBase(const QuarantineRoots& roots, std::string_view jobDir);

Status ensureNoReparseComponents(const os::Os& os, std::string_view base, std::string_view target);
Status validateQuarantineStoragePath(const os::Os& os, std::string_view jobDir);
// The same check against roots already resolved: only the folders on the way
// to the job are read again.
Status validateQuarantineStoragePath(const os::Os& os, const QuarantineRoots& roots, std::string_view jobDir);
Status prepareQuarantineJobDirectory(const os::Os& os, std::string_view jobDir);
Status validateQuarantineTreeNoReparse(const os::Os& os, std::string_view jobDir);

// Opens target through handles from base down, each element relative to its
// parent and never through a link; creates missing folders when asked.
enum class MissingFolders { Refuse, Create };
Result<std::unique_ptr<os::DirectoryHandle>> openFolderChain(const os::Os& os, std::string_view base,
                                                             std::string_view target, MissingFolders missing);

// Opens one folder below base after another, as openFolderChain does
// (element by element, never through a link, no folder created), but keeps
// the chain of the last folder open: the next one reopens only the elements
// where its path parts from the last, so that siblings share their parent's
// handle instead of each opening the chain again from base.
class FolderChain {
public:
    FolderChain(const os::FileSystem& fs, std::string_view base);
    // The folder at target, valid until the next call; the error of the
    // first element that could not be opened (or made, when asked) otherwise.
    Result<os::DirectoryHandle*> open(std::string_view target, MissingFolders missing = MissingFolders::Refuse);
    const std::string& base() const { return base_; }
    // Lets every folder go, the deepest first (Windows removes a folder that
    // is still open only once its last handle closes).
    void close();

private:
    const os::FileSystem& fs_;
    std::string base_;
    // handles_[0] is base once opened; handles_[i] is names_[i - 1] in handles_[i - 1].
    std::vector<std::unique_ptr<os::DirectoryHandle>> handles_;
    std::vector<std::string> names_;
};

// Whether path lies inside root and is not root itself.
bool strictlyInsideRoot(std::string_view path, std::string_view root);

}  // namespace tidora
