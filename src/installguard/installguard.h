#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "os/os.h"

// Keeps the installer and the uninstaller on safe ground: no install folder
// in a drive root, a well-known folder itself or the Windows folder, and no
// package path that leads outside the install folder.
namespace tidora::installguard {

// The file system makes paths absolute and tells folders from files; the
// environment names the well-known folders that are refused.
Status validateInstallDir(const os::FileSystem& fs, const os::Environment& environment, std::string_view dir);
// root joined with a package-relative path ("/" or "\" separators), cleaned
// and lying inside root.
Result<std::string> safeTarget(const os::FileSystem& fs, std::string_view root, std::string_view rel);
// Called once the target's parent folder exists: after links and junctions
// are resolved, the parent must still lie inside root.
Status validateTargetParent(const os::FileSystem& fs, std::string_view root, std::string_view target);

bool samePath(const os::FileSystem& fs, std::string_view a, std::string_view b);
bool sameOrInside(const os::FileSystem& fs, std::string_view path, std::string_view root);
bool isVolumeRoot(const os::FileSystem& fs, std::string_view path);
std::vector<std::string> blockedExactDirs(const os::Environment& environment);
std::vector<std::string> blockedTrees(const os::Environment& environment);

}  // namespace tidora::installguard
