#include "service/quarantine_retention.h"

#include <chrono>

#include "common/time_format.h"
#include "quarantine/quarantine_inventory.h"

namespace tidora {

std::vector<std::string> expiredQuarantineJobs(const QuarantineInventory& inventory, std::int64_t days,
                                               os::TimePoint now) {
    std::vector<std::string> expired;
    if (days <= 0) return expired;
    const std::int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    for (const QuarantineJob& job : inventory.jobs) {
        const auto created = parseRFC3339(job.createdAt);
        if (!created) continue;
        if (nowSeconds - *created >= days * 86400) expired.push_back(job.id);
    }
    return expired;
}

std::vector<std::string> purgeExpiredQuarantineJobs(const os::Os& os, HistoryDatabase* history, std::int64_t days,
                                                    const ProgressSink& progress) {
    std::vector<std::string> purged;
    const std::string age = std::to_string(days) + " günden eski karantina kaydı";
    for (const std::string& id : expiredQuarantineJobs(listQuarantineJobs(os), days, os.now())) {
        const auto result = purgeQuarantineJob(os, history, id, progress);
        CleanResult row;
        row.warnings = List<std::string>::empty();
        row.actions = List<ActionResult>::empty();
        if (result) {
            purged.push_back(id);
            row.ok = true;
            row.deletedFiles = result->deletedFiles;
            row.actions = result->actions;
            row.warnings.push_back("Otomatik karantina temizliği: " + age + " kalıcı silindi (" + id + "; " +
                                   std::to_string(result->deletedFiles) + " dosya, " +
                                   std::to_string(result->freedBytes) +
                                   " bayt). Açılan alan, dosyaları karantinaya alan temizliğin kaydında sayılır.");
            for (const std::string& warning : result->warnings) row.warnings.push_back(warning);
        } else {
            row.ok = false;
            row.partial = true;
            row.failed = 1;
            row.warnings.push_back("Otomatik karantina temizliği: " + age + " silinemedi (" + id +
                                   "): " + result.error().text());
        }
        if (history != nullptr) (void)history->insert(row, os::localTimestamp(os, os.now()));
    }
    return purged;
}

}  // namespace tidora
