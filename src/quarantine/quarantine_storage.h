#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/platform_paths.h"
#include "common/error.h"
#include "common/json.h"
#include "os/os.h"

namespace tidora {

// A file as it went into its job, read from the stored copy just after the
// move, so that a restore can tell whether the copy it finds is still that file.
struct MovedFileState {
    std::int64_t size = 0;
    std::int64_t lastWriteTicks = 0;  // a Windows file time: 100 ns units since 1601-01-01 UTC
};

// The unit of MovedFileState::lastWriteTicks, exact for NTFS and for the fake.
std::int64_t fileTimeTicks(os::TimePoint at);

struct QuarantineEntry {
    std::string ruleKey;
    std::string allowedRoot;
    std::string storedName;
    // The folder below "files" that holds the copy; empty in jobs written
    // before copies were spread over folders, which hold them all in "files".
    std::string storedFolder;
    std::string originalPath;
    std::string quarantinedPath;  // derived from storedFolder and storedName; never written in protected manifests
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    bool wasDirectory = false;
    // Absent in manifests written before it was recorded; such entries are
    // restored without a check, as they always were.
    std::optional<MovedFileState> atMove;
};

struct QuarantineManifest {
    std::int64_t version = 0;
    std::string id;
    std::string createdAt;
    std::vector<QuarantineEntry> entries;
};

// A manifest in one protected file ("manifest.protected").
inline constexpr std::int64_t kQuarantineManifestVersion = 2;
// A manifest too large for one file, in protected parts: "manifest.protected"
// holds the first part and names the rest ("manifest-<generation>-<k>.protected").
inline constexpr std::int64_t kQuarantineManifestPartsVersion = 3;
inline constexpr std::size_t kMaxQuarantineManifestBytes = 33554432;
inline constexpr std::size_t kMaxQuarantineManifestEntries = 250000;

// What one protected manifest file may hold. Production uses the defaults;
// tests make them small so that a few entries already take several parts.
struct QuarantineManifestLimits {
    std::size_t maxEntriesPerPart = kMaxQuarantineManifestEntries;
    std::size_t maxPartBytes = kMaxQuarantineManifestBytes;  // protected bytes of one file
    // Room left in each part for what protection adds to the text (DPAPI adds
    // a few hundred bytes; the fake, 40).
    std::size_t protectionAllowance = 65536;
    std::size_t maxParts = 1024;
};

// One stored manifest file as decoded: a whole manifest of the single-file
// form, or one part of a manifest in parts (generation, part and parts are
// then present).
struct QuarantineManifestPart {
    QuarantineManifest manifest;
    std::optional<std::string> generation;
    std::optional<std::int64_t> part;
    std::optional<std::int64_t> parts;
};
// The longest name of a file in a job's "files" folder, in bytes.
inline constexpr std::size_t kMaxStoredNameBytes = 255;
// Copies are spread over folders of at most this many below "files": moving
// a file into a folder costs more the more the folder holds where a name is
// looked up ignoring case by reading the folder (under Wine, every rename).
inline constexpr std::size_t kStoredFilesPerFolder = 256;
// The folder below "files" of the copy numbered number in its job.
std::string storedFolderFor(std::size_t number);
bool validStoredFolderName(std::string_view name);
// Where a job keeps the copy of entry: jobDir\files[\storedFolder]\storedName.
std::string storedCopyPath(std::string_view jobDir, const QuarantineEntry& entry);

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

bool validQuarantineID(std::string_view id);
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

// Legacy: a job of the older unprotected form, whose entries may lie under
// the legacy roots and may be whole folders.
enum class ManifestForm { Current, Legacy };
// maxEntries bounds the whole manifest: one file's limit for a manifest of
// one file, the parts' together for one in parts.
Result<QuarantineManifest> validateQuarantineManifest(const os::Os& os, QuarantineManifest manifest, ManifestForm form,
                                                      std::string_view expectedId, std::string_view jobDir,
                                                      std::size_t maxEntries = kMaxQuarantineManifestEntries);
// One file when the manifest fits one (version 2, as it always was), else
// parts (version 3). The parts are written first, each atomically, then
// "manifest.protected", atomically; only then do the parts of the previous
// write go, so that a write stopped at any instant leaves the previous
// manifest or the new one, whole.
Status writeQuarantineManifest(const os::Os& os, const QuarantineManifest& manifest,
                               const QuarantineManifestLimits& limits = {});

struct ReadManifest {
    QuarantineManifest manifest;
    std::string jobDir;
};
// A manifest in parts is read from "manifest.protected" and exactly the parts
// it names, each of the same job, version and generation and at its place;
// anything else is refused whole. Part files it does not name are leftovers
// of an interrupted write and are not read.
Result<ReadManifest> readQuarantineManifest(const os::Os& os, std::string_view id,
                                            const QuarantineManifestLimits& limits = {});

// One JSON value with only the record's own keys and nothing after it.
Status decodeStrictJSON(std::string_view bytes, QuarantineManifest& destination);
// The same for one stored file, which may also carry the keys of a part.
Status decodeStrictJSON(std::string_view bytes, QuarantineManifestPart& destination);
std::string encodeQuarantineManifest(const QuarantineManifest& manifest);

// The name of part k (2 and up) of a manifest written as generation.
std::string quarantineManifestPartName(std::string_view generation, std::int64_t k);
// Whether a file name in a job folder is one of its manifests' own files
// (the manifest, a part of any generation, or a write's temporary file).
bool isQuarantineManifestFileName(std::string_view name);

Result<std::string> protectStateData(const os::Protection& protection, std::string_view data);
Result<std::string> unprotectStateData(const os::Protection& protection, std::string_view blob);

}  // namespace tidora
