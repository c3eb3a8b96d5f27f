#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/operation_progress.h"
#include "history/history.h"
#include "os/os.h"
#include "records/records.h"

// Jobs whose record cannot be used (orphans), and what an interrupted write
// leaves in a job folder.
//
// Rules:
//  1. Nothing is deleted outside the job folder root\<id>: the folder is
//     reached through handles from its storage base, never through a link,
//     and a tree holding a reparse point is refused whole.
//  2. A job another process may be writing is left alone: an orphan's purge
//     refuses a record that changed while it was read, the start tidy only
//     removes what has not changed for kJobBeingWrittenFor.
//  3. Counts are of what was deleted, never of what was found beforehand.
namespace tidora {

// How long a leftover in a job folder is left to the instance that may be
// writing it (the listing keeps an empty job folder as long).
inline constexpr auto kJobBeingWrittenFor = std::chrono::minutes(10);

// What one removal of a job folder deleted and what stayed. Stored files are
// the user's files (what the listing counts); record files are the job's
// manifests, their parts and temporary files.
struct JobFolderRemoval {
    std::int64_t storedFiles = 0;
    std::int64_t storedBytes = 0;
    std::int64_t recordFiles = 0;
    std::int64_t storedFilesLeft = 0;
    std::int64_t recordFilesLeft = 0;
    std::optional<Error> firstError;  // why the first thing that stayed stayed
    bool folderGone = false;
};
// Deletes everything in the job folder (root\<id> of a quarantine root) and
// then the folder; links are never entered or deleted (so they stay, and the
// folder with them). Refused before anything is deleted when jobDir is not a
// job folder directly under a quarantine root or the way to it is not safe.
Result<JobFolderRemoval> removeJobFolder(const os::Os& os, std::string_view jobDir, const ProgressSink& progress = {});

// Deletes, for good, a listed orphan: a job whose record cannot be read, at
// the user's explicit word (the page asks first, saying the files cannot be
// restored). Refused for a job whose record can be read, one whose record
// changed while it was read (a clean may be writing it), one holding a
// reparse point and one holding no file of the user's. A removal that leaves
// files is a partial result naming them; one that deleted nothing is an
// error.
Result<CleanResult> purgeUnreadableQuarantineJob(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                                 const ProgressSink& progress = {});

// The purge of an orphan at jobDir once it is known to be one, as above.
Result<CleanResult> purgeOrphanJobFolder(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                         std::string_view jobDir, const ProgressSink& progress = {});

// What the start tidy removed.
struct QuarantineTidy {
    std::int64_t temporaryFiles = 0;  // manifest-*.tmp
    std::int64_t leftoverParts = 0;   // manifest parts the current manifest does not name
    std::int64_t emptyJobs = 0;       // job folders with neither a manifest nor a stored file
    std::int64_t failures = 0;
};
// At program start, in both roots: removes temporary manifests, manifest
// parts the job's readable manifest does not name, and job folders holding
// neither a manifest nor a stored file, each only when it has not changed
// for kJobBeingWrittenFor; the parts of another generation only as a whole
// and only while no temporary manifest in the job is fresh (a write under way
// makes its parts one after another before it names them). A job whose
// manifest cannot be read keeps its parts: it is the user's to purge.
QuarantineTidy tidyQuarantineLeftovers(const os::Os& os);

}  // namespace tidora
