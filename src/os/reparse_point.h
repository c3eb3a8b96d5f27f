#pragma once

#include <string_view>

#include "os/os.h"

namespace tidora::os {

// Whether the entry must be treated as a link. Errs towards yes: a path that
// cannot be examined counts as one. lstatInfo, when given, describes the
// entry without following it.
bool isReparsePoint(const FileSystem& fs, std::string_view path, const FileInfo* lstatInfo = nullptr);

}  // namespace tidora::os
