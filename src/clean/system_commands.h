#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

// The absolute path of a program inside the trusted System32 folder, for a
// name relative to it; never anything found along PATH.
Result<std::string> trustedSystemCommand(const os::SystemFolders& folders, const os::FileSystem& fs,
                                         std::string_view name);

Error errorsNewUnsafeSystemCommand(std::string_view name);

// Runs an absolute executable hidden, under a deadline, and words the
// outcome as an action result. Never fails: problems are in the result.
ActionResult runCommandAction(const os::Processes& processes, std::string_view name, std::chrono::milliseconds timeout,
                              std::string_view executable, const std::vector<std::string>& arguments);

ActionResult runWindowsSystemCommandAction(const os::Os& os, std::string_view name, std::chrono::milliseconds timeout,
                                           std::string_view relativeName, const std::vector<std::string>& arguments);

}  // namespace tidora
