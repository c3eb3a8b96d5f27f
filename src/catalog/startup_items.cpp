#include "catalog/startup_items.h"

#include <algorithm>

#include "common/case_folding.h"
#include "common/windows_path.h"

namespace tidora {

std::vector<StartupItem> registryStartupItems(const os::Registry& registry, os::RegistryRoot root,
                                              std::string_view rootName, std::string_view keyPath) {
    std::vector<StartupItem> items;
    const std::string location = std::string(rootName) + "\\" + std::string(keyPath);
    for (const os::RegistryTextValue& value : os::registryTextValues(registry, root, keyPath)) {
        items.push_back({location, value.name, value.text});
    }
    return items;
}

std::vector<StartupItem> startupFolderItems(const os::FileSystem& fs, std::string_view folder,
                                            std::string_view location) {
    std::vector<StartupItem> items;
    if (folder.empty()) return items;
    auto entries = os::listDirectory(fs, folder);
    if (!entries) return items;
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const os::DirectoryEntry& entry : *entries) {
        if (entry.info.isDirectory()) continue;
        items.push_back({std::string(location), entry.name, winpath::join({folder, entry.name})});
    }
    return items;
}

Result<std::vector<StartupItem>> platformStartupItems(const os::Registry& registry, const os::SystemFolders& folders,
                                                      const os::FileSystem& fs) {
    std::vector<StartupItem> items;
    for (const char* key : {R"(Software\Microsoft\Windows\CurrentVersion\Run)",
                            R"(Software\Microsoft\Windows\CurrentVersion\RunOnce)"}) {
        for (const auto& [root, name] : {std::pair{os::RegistryRoot::CurrentUser, "HKCU"},
                                         std::pair{os::RegistryRoot::LocalMachine, "HKLM"}}) {
            auto found = registryStartupItems(registry, root, name, key);
            items.insert(items.end(), found.begin(), found.end());
        }
    }
    const auto user = folders.knownFolderPath(os::KnownFolder::Startup);
    if (!user) return failWrapped("kullanıcı başlangıç klasörü güvenilir API ile alınamadı", user.error());
    const auto common = folders.knownFolderPath(os::KnownFolder::CommonStartup);
    if (!common) return failWrapped("ortak başlangıç klasörü güvenilir API ile alınamadı", common.error());
    for (const auto& [folder, location] : {std::pair{*user, "Startup Folder (User)"},
                                           std::pair{*common, "Startup Folder (All Users)"}}) {
        auto found = startupFolderItems(fs, folder, location);
        items.insert(items.end(), found.begin(), found.end());
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const StartupItem& a, const StartupItem& b) { return foldCase(a.name) < foldCase(b.name); });
    return items;
}

}  // namespace tidora
