#include "os/os.h"

#include "common/time_format.h"

namespace tidora::os {

std::string localTimestamp(const Clock& clock, TimePoint at) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
    return formatRFC3339(seconds, clock.utcOffsetSeconds(at));
}

Result<std::vector<DirectoryEntry>> listDirectory(const FileSystem& fs, std::string_view path) {
    auto directory = fs.openDirectory(path);
    if (!directory) return std::unexpected(directory.error());
    return (*directory)->readEntries();
}

}  // namespace tidora::os
