#include "service/quarantine_retention.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/case_folding.h"
#include "common/time_format.h"
#include "common/windows_path.h"
#include "quarantine/quarantine_inventory.h"

namespace tidora {
namespace {

std::int64_t secondsOf(os::TimePoint at) {
    return std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
}

// One automatic purge: done under the job's claim, recorded as a row of its
// own whose first warning says why (reason) and what went.
bool purgeAndRecord(const os::Os& os, HistoryDatabase* history, QuarantineJobClaims& claims, const std::string& id,
                    const std::string& reason, const ProgressSink& progress) {
    auto claim = claims.claim(id, QuarantineWork::Purge);
    // A restore of this job runs: the job stays, and the next start asks again.
    if (!claim) return false;
    const auto result = purgeQuarantineJob(os, history, id, progress);
    CleanResult row;
    row.warnings = List<std::string>::empty();
    row.actions = List<ActionResult>::empty();
    if (result) {
        row.ok = true;
        row.deletedFiles = result->deletedFiles;
        row.actions = result->actions;
        row.warnings.push_back("Otomatik karantina temizliği: " + reason + " kalıcı silindi (" + id + "; " +
                               std::to_string(result->deletedFiles) + " dosya, " + std::to_string(result->freedBytes) +
                               " bayt). Açılan alan, dosyaları karantinaya alan temizliğin kaydında sayılır.");
        for (const std::string& warning : result->warnings) row.warnings.push_back(warning);
    } else {
        row.ok = false;
        row.partial = true;
        row.failed = 1;
        row.warnings.push_back("Otomatik karantina temizliği: " + reason + " silinemedi (" + id +
                               "): " + result.error().text());
    }
    if (history != nullptr) (void)history->insert(row, os::localTimestamp(os, os.now()));
    return result.has_value();
}

}  // namespace

std::vector<std::string> expiredQuarantineJobs(const QuarantineInventory& inventory, std::int64_t days,
                                               std::optional<std::int64_t> noticeSeconds, os::TimePoint now) {
    std::vector<std::string> expired;
    if (days <= 0 || !noticeSeconds) return expired;
    const std::int64_t nowSeconds = secondsOf(now);
    for (const QuarantineJob& job : inventory.jobs) {
        if (job.orphan) continue;
        const auto created = parseRFC3339(job.createdAt);
        if (!created) continue;
        if (nowSeconds - std::max(*created, *noticeSeconds) >= days * 86400) expired.push_back(job.id);
    }
    return expired;
}

std::vector<std::string> purgeExpiredQuarantineJobs(const os::Os& os, HistoryDatabase* history, std::int64_t days,
                                                    std::optional<std::int64_t> noticeSeconds,
                                                    QuarantineJobClaims& claims, const ProgressSink& progress) {
    std::vector<std::string> purged;
    const std::string reason = std::to_string(days) + " günden eski karantina kaydı";
    for (const std::string& id : expiredQuarantineJobs(listQuarantineJobs(os), days, noticeSeconds, os.now())) {
        if (purgeAndRecord(os, history, claims, id, reason, progress)) purged.push_back(id);
    }
    return purged;
}

std::vector<std::string> purgeQuarantineForLowSpace(const os::Os& os, HistoryDatabase* history,
                                                    std::int64_t thresholdBytes, QuarantineJobClaims& claims,
                                                    const ProgressSink& progress) {
    std::vector<std::string> purged;
    if (thresholdBytes <= 0) return purged;
    const auto windows = os.windowsDirectory();
    if (!windows) return purged;
    const std::string volume(winpath::volumeName(*windows));
    if (volume.empty()) return purged;
    const std::string volumeRoot = volume + "\\";
    // Oldest first; only jobs on the system volume free space there.
    std::vector<std::pair<std::int64_t, std::string>> candidates;
    for (const QuarantineJob& job : listQuarantineJobs(os).jobs) {
        if (job.orphan) continue;
        const auto created = parseRFC3339(job.createdAt);
        if (!created) continue;
        const std::string folder = findQuarantineDir(os, job.id);
        if (folder.empty() || !equalFold(winpath::volumeName(folder), volume)) continue;
        candidates.emplace_back(*created, job.id);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string limit = std::to_string(thresholdBytes / (std::int64_t(1) << 30)) + " GB";
    for (const auto& [created, id] : candidates) {
        const auto free = os.volumeFreeBytes(volumeRoot);
        // Without a reading nothing is known to be low: nothing more goes.
        if (!free || *free >= static_cast<std::uint64_t>(thresholdBytes)) break;
        const std::string reason = "sistem diskindeki boş alan (" + std::to_string(*free) + " bayt) " + limit +
                                   " sınırının altında olduğu için en eski karantina kaydı";
        if (purgeAndRecord(os, history, claims, id, reason, progress)) purged.push_back(id);
    }
    return purged;
}

}  // namespace tidora
