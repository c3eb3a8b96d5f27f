#include "os/os.h"

#include "common/time_format.h"
#include "common/windows_path.h"

namespace tidora::os {

std::string localTimestamp(const Clock& clock, TimePoint at) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
    return formatRFC3339(seconds, clock.utcOffsetSeconds(at));
}

Result<std::vector<DirectoryEntry>> listDirectory(const FileSystem& fs, std::string_view path) {
    auto directory = fs.openDirectory(path);
    if (!directory) return directory.error();
    return (*directory)->readEntries();
}

Status deleteFileAt(const FileSystem& fs, std::string_view path) {
    auto folder = fs.openDirectory(winpath::dir(path));
    if (!folder) return folder.error();
    return (*folder)->deleteFile(winpath::base(path));
}

std::vector<RegistryTextValue> registryTextValues(const Registry& registry, RegistryRoot root,
                                                  std::string_view keyPath) {
    const auto key = registry.openKey(root, keyPath, kKeyRead);
    if (!key) return {};
    auto values = (*key)->textValues();
    if (!values) return {};
    return std::move(*values);
}

bool runsThisProgramAsThisUser(const Processes& processes, std::uint32_t processId) {
    const auto own = processes.processIdentity(processes.currentProcessId());
    const auto other = processes.processIdentity(processId);
    if (!own || !other) return false;
    if (own->imagePath.empty() || own->userSid.empty()) return false;
    // SIDs in text form are canonical: equal SIDs give equal texts.
    return winpath::samePath(own->imagePath, other->imagePath) && own->userSid == other->userSid;
}

}  // namespace tidora::os
