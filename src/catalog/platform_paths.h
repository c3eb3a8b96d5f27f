#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "os/os.h"

namespace tidora {

// The operating-system folders everything else is derived from, asked of the
// shell and the system afresh on every call and validated before use.
struct PlatformPaths {
    std::string userProfile;
    std::string localAppData;
    std::string localLowAppData;
    std::string roamingAppData;
    std::string programData;
    std::string windowsDir;
    std::string system32Dir;
};

inline constexpr std::string_view kStateFolderName = "ZenvoraTidora";

Result<PlatformPaths> resolvePlatformPaths(const os::SystemFolders& folders, const os::FileSystem& fs);

// The trimmed, cleaned path when it is an absolute path on a volume that
// names an existing directory (links followed).
Result<std::string> validateTrustedDirectory(const os::FileSystem& fs, std::string_view label,
                                             std::string_view path);

// RoamingAppData\ZenvoraTidora and LocalAppData\ZenvoraTidora; not created here.
Result<std::string> applicationStateRoot(const os::SystemFolders& folders, const os::FileSystem& fs);
Result<std::string> localApplicationStateRoot(const os::SystemFolders& folders, const os::FileSystem& fs);

// Empty when the folders cannot be resolved, so that nothing is trusted.
std::vector<std::string> trustedUserStateRoots(const os::SystemFolders& folders, const os::FileSystem& fs);
// The same roots from folders already resolved, for a caller that checks many
// paths against one resolution.
std::vector<std::string> trustedUserStateRoots(const PlatformPaths& paths);
std::vector<std::string> trustedLegacyRoots(const os::SystemFolders& folders, const os::FileSystem& fs);

// The longest root of the list that holds path strictly below itself, or "".
std::string containingTrustedUserStateRoot(const os::SystemFolders& folders, const os::FileSystem& fs, std::string_view path);
std::string containingTrustedLegacyRoot(const os::SystemFolders& folders, const os::FileSystem& fs, std::string_view path);
std::string containingRoot(const std::vector<std::string>& roots, std::string_view path);

}  // namespace tidora
