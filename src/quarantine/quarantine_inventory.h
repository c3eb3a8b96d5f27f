#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/operation_progress.h"
#include "history/history.h"
#include "os/os.h"
#include "quarantine/quarantine_manifest.h"
#include "records/records.h"

namespace tidora {

// The name a job's entries of a rule are listed under (the rule's own name),
// or "" for a rule it does not know.
using RuleNameOf = std::function<std::string(std::string_view ruleKey)>;

// The quarantine jobs of both roots, newest first, orphans included. Each
// names its targets by the rules they were cleaned by where ruleName knows
// them, else by their folder.
QuarantineInventory listQuarantineJobs(const os::Os& os, const RuleNameOf& ruleName = {});

// Moves a job's files back, each only while it is still the file that was
// moved in. The job goes when every entry came back (its history row then
// says restored) or when it holds no copy any more; otherwise its manifest
// keeps the entries still to come back, and a row whose files partly came
// back says partly_restored and keeps naming the job. Each entry is a target
// of the progress.
Result<CleanResult> restoreQuarantineJob(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                         const ProgressSink& progress = {});
// Deletes a job for good; its history row says purged and its freed bytes
// grow by what the purge freed. The job is the progress's one target, its
// files counted as they go.
Result<CleanResult> purgeQuarantineJob(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                       const ProgressSink& progress = {});

Status restoreQuarantineEntryFromJob(const os::Os& os, std::string_view jobDir, const QuarantineEntry& entry);

// The files a purge deleted, and their sizes.
struct PurgedFiles {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};
// Deletes a job's files and then its folder; what it deleted is counted (and
// published, file by file). A hold of the job (holdQuarantineJob) is kept
// until nothing but its file is left, then ended so that the folder can go.
Result<PurgedFiles> removeValidatedQuarantineJob(const os::Os& os, std::string_view jobDir,
                                                 const ProgressSink& progress = {},
                                                 std::unique_ptr<os::HeldFile>* hold = nullptr);
Result<PurgedFiles> purgeOrphanedQuarantineJob(const os::Os& os, std::string_view jobDir);
std::optional<QuarantineJob> inspectOrphanedQuarantineJob(const os::Os& os, std::string_view id,
                                                          std::string_view jobDir);
std::string findQuarantineDir(const os::Os& os, std::string_view id);
bool hasQuarantineManifestFile(const os::Os& os, std::string_view jobDir);

// Nothing without a history or a job id; the change's time is set here.
Status resolveRollbackReference(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                HistoryDatabase::RollbackChange change);

}  // namespace tidora
