#include "os/reparse_point.h"

namespace tidora::os {

bool isReparsePoint(const FileSystem& fs, std::string_view path, const FileInfo* lstatInfo) {
    if (lstatInfo != nullptr && lstatInfo->isLink()) return true;
    if (path.find('\0') != std::string_view::npos) return true;
    // Read afresh even when the caller's information is given: what counts is
    // the entry as it is now.
    const auto info = fs.lstat(path);
    if (!info) return true;
    return info->hasReparseAttribute();
}

}  // namespace tidora::os
