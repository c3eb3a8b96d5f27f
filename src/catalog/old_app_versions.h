#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/platform_paths.h"
#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

// Applications that update themselves beside their updater, found by their
// layout and not by their name:
//   1. a folder directly below Local AppData that holds the updater
//      (Update.exe, a plain file) and version folders app-<version> (plain
//      folders, never links); packages\ holds the downloaded update
//      packages (*.nupkg) and the updater's own list of them (RELEASES);
//   2. the version in use is the highest one the updater's list names, whose
//      folder must be there; without a list, the highest version folder;
//   3. an application is refused whole when that is not sure: a version
//      folder or a listed package whose version cannot be read, two
//      versions that cannot be ordered (1.2 and 1.2.0, 1.2.3 and
//      1.2.3-beta), a list that cannot be read, or a version in use that
//      lacks the application's programs (at least one; each program at the
//      top beside the updater; each one every older version has);
//   4. offered: the version folders below the one in use and the downloaded
//      packages; the version in use, the updater, its list and everything
//      else stay;
//   5. its owners are the updater and every program of its version folders:
//      while one runs, everything stays.
namespace tidora {

inline constexpr std::string_view kOldAppVersionsKeyPrefix = "old_app_versions_";

// One application laid out so.
struct SelfUpdatingApp {
    std::string root;      // the folder that holds the updater
    std::string current;   // the version in use, as its folder names it
    std::vector<std::string> oldVersions;  // folders, oldest first
    std::vector<std::string> packages;     // files, in name order
    std::vector<std::string> owners;       // program names ("Update.exe")
};

// The layout at root: nullopt when root is not laid out so, the reason
// (Turkish) when it is but the version in use is not sure.
Result<std::optional<SelfUpdatingApp>> readSelfUpdatingApp(const os::FileSystem& fs, std::string_view root);

// One rule per application below Local AppData that has something to offer,
// in folder order.
std::vector<CleanRule> discoverOldAppVersions(const os::FileSystem& fs, const PlatformPaths& paths);

// Right before a clean: whether path is still an old version folder or a
// downloaded package of its application, by the layout as it is now.
Status confirmOldAppVersionTarget(const os::FileSystem& fs, std::string_view path);

}  // namespace tidora
