#include "catalog/platform_paths.h"

#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

struct KnownFolderSource {
    os::KnownFolder folder;
    const char* label;
    std::string PlatformPaths::*field;
};

constexpr KnownFolderSource kKnownFolders[] = {
    {os::KnownFolder::Profile, "Kullanıcı profili", &PlatformPaths::userProfile},
    {os::KnownFolder::LocalAppData, "Local AppData", &PlatformPaths::localAppData},
    {os::KnownFolder::LocalAppDataLow, "LocalLow AppData", &PlatformPaths::localLowAppData},
    {os::KnownFolder::RoamingAppData, "Roaming AppData", &PlatformPaths::roamingAppData},
    {os::KnownFolder::ProgramData, "ProgramData", &PlatformPaths::programData},
};

Result<std::string> stateRoot(const os::SystemFolders& folders, const os::FileSystem& fs, std::string PlatformPaths::*base, const char* missingMessage) {
    const auto paths = resolvePlatformPaths(folders, fs);
    if (!paths) return paths.error();
    if ((*paths).*base == "") return fail(missingMessage);
    return winpath::join({(*paths).*base, kStateFolderName});
}

}  // namespace

Result<PlatformPaths> resolvePlatformPaths(const os::SystemFolders& folders, const os::FileSystem& fs) {
    PlatformPaths paths;
    for (const auto& source : kKnownFolders) {
        const auto asked = folders.knownFolderPath(source.folder);
        if (!asked) {
            return failWrapped(std::string(source.label) + " Windows Known Folder API ile alınamadı", asked.error());
        }
        auto valid = validateTrustedDirectory(fs, source.label, *asked);
        if (!valid) return valid.error();
        paths.*(source.field) = std::move(*valid);
    }

    const auto windows = folders.windowsDirectory();
    if (!windows) return failWrapped("Windows klasörü güvenilir API ile alınamadı", windows.error());
    auto windowsDir = validateTrustedDirectory(fs, "Windows", *windows);
    if (!windowsDir) return windowsDir.error();
    paths.windowsDir = std::move(*windowsDir);

    const auto system = folders.systemDirectory();
    if (!system) return failWrapped("System32 klasörü güvenilir API ile alınamadı", system.error());
    auto system32Dir = validateTrustedDirectory(fs, "System32", *system);
    if (!system32Dir) return system32Dir.error();
    paths.system32Dir = std::move(*system32Dir);
    return paths;
}

Result<std::string> validateTrustedDirectory(const os::FileSystem& fs, std::string_view label,
                                             std::string_view path) {
    const std::string trimmed = trimSpace(path);
    if (trimmed.empty() || !winpath::isAbsolute(trimmed) || winpath::volumeNameLength(trimmed) == 0) {
        return fail(std::string(label) + " için güvenilir mutlak yol alınamadı");
    }
    std::string cleaned = winpath::clean(trimmed);
    const auto info = fs.stat(cleaned);
    if (!info) return failWrapped(std::string(label) + " yolu doğrulanamadı", info.error());
    if (!info->isDirectory()) return fail(std::string(label) + " yolu bir klasör değil");
    return cleaned;
}

Result<std::string> applicationStateRoot(const os::SystemFolders& folders, const os::FileSystem& fs) {
    return stateRoot(folders, fs, &PlatformPaths::roamingAppData, "uygulama veri kökü bulunamadı");
}

Result<std::string> localApplicationStateRoot(const os::SystemFolders& folders, const os::FileSystem& fs) {
    return stateRoot(folders, fs, &PlatformPaths::localAppData, "yerel uygulama veri kökü bulunamadı");
}

std::vector<std::string> trustedUserStateRoots(const os::SystemFolders& folders, const os::FileSystem& fs) {
    const auto paths = resolvePlatformPaths(folders, fs);
    if (!paths) return {};
    return trustedUserStateRoots(*paths);
}

std::vector<std::string> trustedUserStateRoots(const PlatformPaths& paths) {
    return {paths.localAppData, paths.localLowAppData, paths.roamingAppData};
}

std::vector<std::string> trustedLegacyRoots(const os::SystemFolders& folders, const os::FileSystem& fs) {
    const auto paths = resolvePlatformPaths(folders, fs);
    if (!paths) return {};
    return {paths->localAppData, paths->localLowAppData, paths->roamingAppData,
            paths->userProfile,  paths->programData,     paths->windowsDir};
}

std::string containingRoot(const std::vector<std::string>& roots, std::string_view path) {
    std::string best;
    for (const std::string& root : roots) {
        if (root.empty() || winpath::samePath(root, path) || !winpath::isWithinPath(path, root)) continue;
        if (root.size() > best.size()) best = root;
    }
    return best.empty() ? best : winpath::clean(best);
}

std::string containingTrustedUserStateRoot(const os::SystemFolders& folders, const os::FileSystem& fs, std::string_view path) {
    return containingRoot(trustedUserStateRoots(folders, fs), path);
}

std::string containingTrustedLegacyRoot(const os::SystemFolders& folders, const os::FileSystem& fs, std::string_view path) {
    return containingRoot(trustedLegacyRoots(folders, fs), path);
}

}  // namespace tidora
