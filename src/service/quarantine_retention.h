#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/operation_progress.h"
#include "history/history.h"
#include "os/os.h"
#include "quarantine/quarantine_claims.h"
#include "records/records.h"

// The automatic purges of program start, each a history row of its own:
//   1. Retention: a job is purged once the chosen days have passed since it
//      was made or since the user was told the rule, whichever is later;
//      never before the user was told.
//   2. Low free space: while the system volume has less free space than the
//      user's threshold, the oldest job goes, then the next, each job tried
//      once; only when the quarantine lies on that volume.
//   3. A job whose creation time cannot be read, an orphan, and a job a
//      restore is working on are never purged automatically.
namespace tidora {

// The jobs rule 1 purges now; none when days is 0 or the user was never told.
std::vector<std::string> expiredQuarantineJobs(const QuarantineInventory& inventory, std::int64_t days,
                                               std::optional<std::int64_t> noticeSeconds, os::TimePoint now);

// Purges the expired jobs (rule 1) and records each purge (or its failure)
// in the history; gives the IDs purged. The bytes a purge frees are added to
// the row of the clean that filled the job, as every purge does, so the
// purge's own row carries its files and words, never the bytes a second time.
std::vector<std::string> purgeExpiredQuarantineJobs(const os::Os& os, HistoryDatabase* history, std::int64_t days,
                                                    std::optional<std::int64_t> noticeSeconds,
                                                    QuarantineJobClaims& claims, const ProgressSink& progress = {});

// Rule 2 with a threshold in bytes (0: nothing); gives the IDs purged.
std::vector<std::string> purgeQuarantineForLowSpace(const os::Os& os, HistoryDatabase* history,
                                                    std::int64_t thresholdBytes, QuarantineJobClaims& claims,
                                                    const ProgressSink& progress = {});

}  // namespace tidora
