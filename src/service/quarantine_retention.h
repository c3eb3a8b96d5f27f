#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/operation_progress.h"
#include "history/history.h"
#include "os/os.h"
#include "records/records.h"

// Quarantine retention: at program start, jobs older than the days the user
// chose are purged for good, each purge a history row of its own. A job
// whose creation time cannot be read is never purged by age.
namespace tidora {

// The jobs created at least days before now; none when days is 0.
std::vector<std::string> expiredQuarantineJobs(const QuarantineInventory& inventory, std::int64_t days,
                                               os::TimePoint now);

// Purges the expired jobs and records each purge (or its failure) in the
// history; gives the IDs purged. The bytes a purge frees are added to the
// row of the clean that filled the job, as every purge does, so the purge's
// own row carries its files and words, never the bytes a second time.
std::vector<std::string> purgeExpiredQuarantineJobs(const os::Os& os, HistoryDatabase* history, std::int64_t days,
                                                    const ProgressSink& progress = {});

}  // namespace tidora
