#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancellation.h"
#include "common/operation_progress.h"
#include "os/os.h"

namespace tidora {

// A measured AppData folder tree. Only directory entries and their metadata
// are read: no file is opened and no link or junction is followed.
struct AppDataFolderScan {
    std::int64_t totalBytes = 0;
    std::int64_t fileCount = 0;
    os::TimePoint latestModified{};  // of any entry visited, folders included; zero when none
    bool complete = true;            // false once a limit, an error or a cancellation cut it short
    std::vector<std::string> warnings;
    std::vector<std::string> markers;  // user-data names found, as written

    bool operator==(const AppDataFolderScan&) const = default;
};

// The bounds of one folder scan.
inline constexpr std::chrono::seconds kAppDataScanTimeLimit{4};
inline constexpr std::int64_t kAppDataScanFileLimit = 500000;

inline constexpr std::string_view kAppDataCancelledWarning = "AppData analizi kullanıcı tarafından iptal edildi.";

// Walks path depth first, each folder in name order, within 4 seconds (or
// until the deadline, when that comes first; a zero deadline is none) and
// 500,000 files (a scan that reaches them is cut there), noting names that
// suggest user data. Each file counted is
// published through progress.
AppDataFolderScan scanAppDataFolder(const os::FileSystem& fs, const os::Clock& clock,
                                    const CancellationToken& token, std::string_view path,
                                    os::TimePoint deadline, const ProgressSink& progress = {});

// Whole days from then to now (hours divided by 24); 0 when then is zero
// or in the future.
std::int64_t appDataAgeDays(os::TimePoint now, os::TimePoint then);

// The name when it is one of the user-data markers ("Cookies", "Local
// Storage", "Saved Games", ...), compared trimmed and lower-cased; else "".
std::string sensitiveAppDataMarker(std::string_view name);

}  // namespace tidora
