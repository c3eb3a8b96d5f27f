#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/safe_deletion.h"
#include "os/os.h"
#include "quarantine/quarantine_manifest.h"
#include "records/records.h"

namespace tidora {

// Must be used: it carries the status of the moves.
struct [[nodiscard]] QuarantineOutcome {
    PathCleanCounters counters;
    std::vector<QuarantineEntry> moved;
    Status status;
    // The control's cancel stopped the target before all its files moved;
    // notMoved counts the files it had taken that stayed in place (none when
    // the walk itself was stopped).
    bool stopped = false;
    std::int64_t notMoved = 0;
    // Why the first file that could not be moved (in use aside) stayed; the
    // others of counters.failed stayed for the same reason or another.
    std::optional<Error> moveFailure;
};

// Moves the eligible files under target into the clean's job: the entries are
// written to the manifest before any file moves, and the manifest is cut down
// to what really moved afterwards (should that write fail, the one from before
// the moves stands until the job is sealed). Each file is published through
// the control's progress; a cancel stops the walk or the moves between two
// files, and what moved until then stays in the job, in its manifest.
// Whatever the guard keeps stays where it is, remembered by the guard.
QuarantineOutcome quarantineRulePath(const os::Os& os, const UserContentGuard& guard, const std::string& target,
                                     const std::vector<std::string>& allowedRoots, QuarantineManifest* manifest,
                                     const CleanRule& rule, const OperationControl& control = {});

// Whether a move asks first if the file is in use, or its caller has just
// asked that very question.
enum class InUseCheck { Ask, AlreadyAsked };

// Moves one file between two open folders (never through a path that could
// be redirected); refused while the file is in use (asked first unless the
// caller just has, as the quarantine walk does for every file it takes).
Status moveQuarantineFile(const os::FileSystem& fs, os::DirectoryHandle& sourceFolder, std::string_view sourceName,
                          std::string_view sourcePath, os::DirectoryHandle& destinationFolder,
                          std::string_view destinationName, os::ExistingTarget existing, InUseCheck check = InUseCheck::Ask);

// Names the job in the result and in each of its reversible actions and
// writes its manifest once the moves of a clean are over; the job is named
// also when that write fails, since the manifest written before the moves
// lists every file the job holds. A job without entries is left unwritten
// and unnamed.
Status sealQuarantineJob(const os::Os& os, const QuarantineManifest& manifest, CleanResult& result);
// The result's warning when the seal's write failed.
std::string unsealedJobWarning(const Error& cause);

std::string mostSpecificAllowedRoot(std::string_view path, const std::vector<std::string>& roots);
std::string sanitizeFileName(std::string_view name);
bool isQuarantinePath(const os::Os& os, std::string_view path);
bool isQuarantinePath(const QuarantineRoots& roots, std::string_view path);

}  // namespace tidora
