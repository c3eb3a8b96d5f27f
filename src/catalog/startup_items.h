#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

// The programs that start with Windows: Run and RunOnce of both hives, then
// both Startup folders, sorted by name ignoring case.
Result<std::vector<StartupItem>> platformStartupItems(const os::Registry& registry, const os::SystemFolders& folders,
                                                      const os::FileSystem& fs);

std::vector<StartupItem> registryStartupItems(const os::Registry& registry, os::RegistryRoot root,
                                              std::string_view rootName, std::string_view keyPath);
std::vector<StartupItem> startupFolderItems(const os::FileSystem& fs, std::string_view folder,
                                            std::string_view location);

}  // namespace tidora
