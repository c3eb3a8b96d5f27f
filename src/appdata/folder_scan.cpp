#include "appdata/folder_scan.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/text.h"
#include "common/unicode_classes.h"
#include "common/windows_path.h"
#include "files/file_walk.h"
#include "os/reparse_point.h"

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
    // Asked for every entry a scan visits, so the usual answer (an ASCII name
    // that is no marker) costs no allocation. A name with other letters goes
    // the long way: some of them lower-case to ASCII ("K" Kelvin sign to "k").
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto first = name.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const std::string_view trimmed = name.substr(first, name.find_last_not_of(kSpace) - first + 1);
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        constexpr std::size_t kLongest = std::max_element(kUserDataMarkers.begin(), kUserDataMarkers.end(),
                                                          [](auto a, auto b) { return a.size() < b.size(); })->size();
        if (trimmed.size() > kLongest) return {};
        std::array<char, kLongest> lowered{};
        std::transform(trimmed.begin(), trimmed.end(), lowered.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        const std::string_view key(lowered.data(), trimmed.size());
        for (const std::string_view marker : kUserDataMarkers) {
            if (key == marker) return std::string(name);
        }
        return {};
    }
    const std::string key = lowerCaseText(trimmed);
    for (const std::string_view marker : kUserDataMarkers) {
        if (key == marker) return std::string(name);
    }
    return {};
}

AppDataFolderScan scanAppDataFolder(const os::FileSystem& fs, const os::Clock& clock,
                                    const CancellationToken& token, std::string_view path,
                                    os::TimePoint deadline, const ProgressSink& progress) {
    AppDataFolderScan scan;
    os::TimePoint limit = clock.now() + kAppDataScanTimeLimit;
    if (deadline != os::TimePoint{} && deadline < limit) limit = deadline;
    const auto broken = [&](const Error& error) {
        scan.complete = false;
        scan.warnings.push_back(error.text());
    };
    // Every entry, folders and the starting point included, raises the
    // latest change and may be a marker; only files are counted, by the walk.
    const auto seen = [&](std::string_view name, const os::FileInfo& info) {
        if (info.modified > scan.latestModified) scan.latestModified = info.modified;
        if (std::string marker = sensitiveAppDataMarker(name); !marker.empty()) scan.markers.push_back(std::move(marker));
    };
    const auto measure = [&](std::string_view name, const os::FileInfo& info) {
        seen(name, info);
        progress.fileDone(std::max<std::int64_t>(info.size, 0));
        if (info.size > 0 && scan.totalBytes <= std::numeric_limits<std::int64_t>::max() - info.size) {
            scan.totalBytes += info.size;
        }
    };

    const std::string root = winpath::clean(path);
    const auto rootInfo = fs.lstat(root);
    if (!rootInfo) {
        // A starting point that vanished: nothing measured, and not complete.
        broken(rootInfo.error());
        return scan;
    }
    // A starting point that is itself a link is not entered and counts nothing.
    if (isReparsePoint(fs, root, &*rootInfo)) return scan;

    WalkEnd end = WalkEnd::Completed;
    if (!rootInfo->isDirectory()) {
        measure(winpath::base(root), *rootInfo);
        scan.fileCount = 1;
    } else if (token.cancelled()) {
        end = WalkEnd::Cancelled;
    } else if (auto folder = fs.openDirectory(root); !folder) {
        broken(folder.error());
    } else {
        seen(winpath::base(root), *rootInfo);
        WalkOptions options;
        options.cancellation = token;
        options.limits = {.maxFiles = kAppDataScanFileLimit, .deadline = limit, .clock = &clock};
        options.onFile = [&](const WalkEntry& entry) {
            progress.enterFolder(&entry.parent, entryFolder(entry));
            measure(entry.name, entry.info);
            return WalkStep::Continue;
        };
        options.onFolder = [&](const WalkEntry& entry) {
            seen(entry.name, entry.info);
            return WalkInto::Enter;
        };
        options.onFailure = [&](const WalkFailure& failure) {
            broken(failure.error);
            return WalkStep::Continue;
        };
        const WalkOutcome walked = walkFolder(**folder, root, options);
        end = walked.end;
        scan.fileCount = walked.files;
    }

    if (end == WalkEnd::Cancelled) {
        broken(cancellationError());
        scan.warnings.emplace_back(kAppDataCancelledWarning);
    }
    if (end == WalkEnd::FileCap) {
        scan.complete = false;
        scan.warnings.push_back(std::to_string(kAppDataScanFileLimit) +
                                " dosyalık güvenlik sınırında tarama durduruldu; boyut kısmi olabilir.");
    }
    if (end == WalkEnd::Deadline) {
        scan.complete = false;
        scan.warnings.push_back(std::to_string(kAppDataScanTimeLimit.count()) +
                                "s klasör süre sınırında tarama durduruldu; boyut kısmi olabilir.");
    }
    scan.warnings = uniqueNonEmptyStrings(scan.warnings);
    scan.markers = uniqueNonEmptyStrings(scan.markers);
    return scan;
}

}  // namespace tidora
