#include "appdata/folder_scan.h"

#include <array>
#include <limits>

#include "catalog/platform_paths.h"
#include "common/text.h"
#include "common/unicode_classes.h"
#include "files/file_walk.h"

namespace tidora {
namespace {

// Names under which programs keep what the user made or chose.
constexpr std::array<std::string_view, 30> kUserDataMarkers = {
    "localstate", "roamingstate", "local storage", "indexeddb", "session storage", "databases",
    "database",   "profiles",     "profile",       "saves",     "savegames",       "saved games",
    "projects",   "wallet",       "wallets",       "keystore",  "keychain",        "cookies",
    "history",    "login data",   "web data",      "bookmarks", "passwords",       "credentials",
    "accounts",   "user data",    "userdata",      "settings",  "config",          "configuration",
};

}  // namespace

std::int64_t appDataAgeDays(os::TimePoint now, os::TimePoint then) {
    if (then == os::TimePoint{} || then > now) return 0;
    return std::chrono::duration_cast<std::chrono::hours>(now - then).count() / 24;
}

std::string sensitiveAppDataMarker(std::string_view name) {
    const std::string key = lowerCaseText(trimSpace(name));
    for (const std::string_view marker : kUserDataMarkers) {
        if (key == marker) return std::string(name);
    }
    return {};
}

AppDataFolderScan scanAppDataInventoryPathUntilContext(const os::Os& os, const CancellationToken& token,
                                                       std::string_view path, os::TimePoint deadline) {
    AppDataFolderScan scan;
    os::TimePoint limit = os.now() + kAppDataScanTimeLimit;
    if (deadline != os::TimePoint{} && deadline < limit) limit = deadline;

    const auto seen = [&](std::string_view name, const os::FileInfo& info) {
        if (info.modified > scan.latestModified) scan.latestModified = info.modified;
        if (std::string marker = sensitiveAppDataMarker(name); !marker.empty()) scan.markers.push_back(std::move(marker));
    };
    const auto count = [&](const WalkEntry& entry) {
        seen(entry.name, entry.info);
        ++scan.fileCount;
        if (entry.info.size > 0 && scan.totalBytes <= std::numeric_limits<std::int64_t>::max() - entry.info.size) {
            scan.totalBytes += entry.info.size;
        }
    };
    WalkStop stop = WalkStop::Finished;
    WalkOptions options;
    options.deadline = limit;
    options.maxFiles = kAppDataScanFileLimit;
    options.visitDirectory = [&](const WalkDirectory& folder) { seen(folder.name, folder.info); };
    options.onError = [&](const Error& error) {
        scan.complete = false;
        scan.warnings.push_back(error.text());
    };
    options.stop = &stop;

    // A starting point that is itself a link is not entered and counts nothing.
    const auto rootInfo = os.lstat(path);
    if (rootInfo && isReparsePoint(os, path, &*rootInfo)) return scan;

    CleanRule everyFile;  // no age limit: every file counts
    const Status walked = walkRuleFilesWithContext(os, token, path, count, everyFile, options);
    if (!rootInfo) {
        // The walk passes over a starting point that does not exist; the
        // scan of a folder that vanished is not complete.
        scan.complete = false;
        scan.warnings.push_back(rootInfo.error().text());
    }
    if (!walked && stop != WalkStop::TimeLimit && stop != WalkStop::FileLimit) {
        scan.complete = false;
        scan.warnings.push_back(walked.error().text());
    }
    if (stop == WalkStop::Cancelled) scan.warnings.emplace_back(kAppDataCancelledWarning);
    if (stop == WalkStop::FileLimit) {
        scan.complete = false;
        scan.warnings.push_back(std::to_string(kAppDataScanFileLimit) +
                                " dosyalık güvenlik sınırında tarama durduruldu; boyut kısmi olabilir.");
    }
    if (stop == WalkStop::TimeLimit) {
        scan.complete = false;
        scan.warnings.push_back(std::to_string(kAppDataScanTimeLimit.count()) +
                                "s klasör süre sınırında tarama durduruldu; boyut kısmi olabilir.");
    }
    scan.warnings = uniqueNonEmptyStrings(scan.warnings);
    scan.markers = uniqueNonEmptyStrings(scan.markers);
    return scan;
}

}  // namespace tidora
