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

Status ValidateInstallDir(const os::Os& os, std::string_view dir);
// root joined with a package-relative path ("/" or "\" separators), cleaned
// and lying inside root.
Result<std::string> SafeTarget(const os::Os& os, std::string_view root, std::string_view rel);
// Called once the target's parent folder exists: after links and junctions
// are resolved, the parent must still lie inside root.
Status ValidateTargetParent(const os::Os& os, std::string_view root, std::string_view target);

bool samePath(const os::Os& os, std::string_view a, std::string_view b);
bool sameOrInside(const os::Os& os, std::string_view path, std::string_view root);
bool isVolumeRoot(const os::Os& os, std::string_view path);
std::vector<std::string> blockedExactDirs(const os::Os& os);
std::vector<std::string> blockedTrees(const os::Os& os);

}  // namespace tidora::installguard
