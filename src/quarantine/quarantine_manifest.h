#pragma once

// A quarantine job's manifest: the record of what went into the job, and its
// protected files (one, or parts for a manifest too large for one), read and
// written whole or not at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "os/os.h"
#include "quarantine/quarantine_paths.h"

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

// Where a job keeps the copy of entry: jobDir\files[\storedFolder]\storedName.
std::string storedCopyPath(std::string_view jobDir, const QuarantineEntry& entry);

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
Status decodeStrictJson(std::string_view bytes, QuarantineManifest& destination);
// The same for one stored file, which may also carry the keys of a part.
Status decodeStrictJson(std::string_view bytes, QuarantineManifestPart& destination);
std::string encodeQuarantineManifest(const QuarantineManifest& manifest);

// The name of part k (2 and up) of a manifest written as generation.
std::string quarantineManifestPartName(std::string_view generation, std::int64_t k);
// Whether a file name in a job folder is one of its manifests' own files
// (the manifest, a part of any generation, or a write's temporary file).
bool isQuarantineManifestFileName(std::string_view name);

Result<std::string> protectStateData(const os::Protection& protection, std::string_view data);
Result<std::string> unprotectStateData(const os::Protection& protection, std::string_view blob);

}  // namespace tidora
