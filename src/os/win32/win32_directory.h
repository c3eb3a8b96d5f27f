#pragma once

#include "os/os.h"

namespace tidora::os::win32 {

// Opens a directory as a handle without following a reparse point at its
// last element; entries are read in large batches from the handle itself and
// children are opened relative to it.
Result<std::unique_ptr<DirectoryHandle>> openDirectoryHandle(std::string_view path);

}  // namespace tidora::os::win32
