#include "files/user_content_guard.h"

#include <algorithm>
#include <mutex>

#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {

struct UserContentGuard::Refusals {
    std::mutex mu;
    // Folders in the order they were refused, each once.
    std::vector<std::string> folderWarnings;
    std::int64_t cloudFiles = 0;
    std::string firstCloudFile;
};

namespace {

constexpr std::uint32_t kCloudAttributes = os::kAttributeOffline | os::kAttributeRecallOnOpen |
                                           os::kAttributePinned | os::kAttributeUnpinned |
                                           os::kAttributeRecallOnDataAccess;

struct ContentFolder {
    os::KnownFolder folder;
    const char* label;
};

constexpr ContentFolder kContentFolders[] = {
    {os::KnownFolder::Desktop, "Masaüstü"},   {os::KnownFolder::Documents, "Belgeler"},
    {os::KnownFolder::Downloads, "İndirilenler"}, {os::KnownFolder::Pictures, "Resimler"},
    {os::KnownFolder::Music, "Müzik"},        {os::KnownFolder::Videos, "Videolar"},
    {os::KnownFolder::OneDrive, "OneDrive"},
};

// The OneDrive client names its folders here as well; a business account
// may live beside the personal one.
constexpr const char* kOneDriveVariables[] = {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"};

void keep(std::vector<UserContentGuard::Protected>& folders, std::string_view path, std::string label) {
    const std::string trimmed = trimSpace(path);
    // Only an absolute folder on a volume can be compared; anything else
    // would match nothing or, worse, everything.
    if (trimmed.empty() || !winpath::isAbsolute(trimmed) || winpath::volumeNameLength(trimmed) == 0) return;
    std::string cleaned = winpath::clean(trimmed);
    const bool known = std::any_of(folders.begin(), folders.end(), [&](const UserContentGuard::Protected& folder) {
        return winpath::samePath(folder.path, cleaned);
    });
    if (!known) folders.push_back({std::move(cleaned), std::move(label)});
}

}  // namespace

UserContentGuard::UserContentGuard(std::shared_ptr<const std::vector<Protected>> folders)
    : folders_(std::move(folders)), refusals_(std::make_shared<Refusals>()) {}

UserContentGuard UserContentGuard::forSystem(const os::SystemFolders& system, const os::Environment& environment) {
    std::vector<Protected> folders;
    for (const ContentFolder& content : kContentFolders) {
        if (const auto path = system.knownFolderPath(content.folder)) keep(folders, *path, content.label);
    }
    for (const char* name : kOneDriveVariables) {
        if (const auto path = environment.environmentVariable(name)) keep(folders, *path, "OneDrive");
    }
    if (const auto windows = system.windowsDirectory()) {
        keep(folders, winpath::join({*windows, "Installer"}), "Windows Installer");
    }
    return UserContentGuard(std::make_shared<const std::vector<Protected>>(std::move(folders)));
}

UserContentGuard UserContentGuard::forFolders(std::vector<Protected> folders) {
    std::vector<Protected> kept;
    for (Protected& folder : folders) keep(kept, folder.path, std::move(folder.label));
    return UserContentGuard(std::make_shared<const std::vector<Protected>>(std::move(kept)));
}

const UserContentGuard::Protected* UserContentGuard::folderHolding(std::string_view path) const {
    for (const Protected& folder : *folders_) {
        if (winpath::samePath(path, folder.path) || winpath::isWithinPath(path, folder.path)) return &folder;
    }
    return nullptr;
}

bool UserContentGuard::anyFolderBelow(std::string_view root) const {
    return std::any_of(folders_->begin(), folders_->end(), [&](const Protected& folder) {
        return !winpath::samePath(folder.path, root) && winpath::isWithinPath(folder.path, root);
    });
}

bool UserContentGuard::isCloudFile(std::uint32_t attributes) { return (attributes & kCloudAttributes) != 0; }

void UserContentGuard::refuseFolder(const Protected& folder, std::string_view path) const {
    std::string warning = std::string(path) + ": korunan klasör (" + folder.label + "); içindeki dosyalara dokunulmadı.";
    std::lock_guard lock(refusals_->mu);
    auto& warnings = refusals_->folderWarnings;
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(std::move(warning));
}

void UserContentGuard::refuseCloudFile(std::string_view path) const {
    std::lock_guard lock(refusals_->mu);
    if (refusals_->cloudFiles++ == 0) refusals_->firstCloudFile = path;
}

std::vector<std::string> UserContentGuard::takeRefusals(std::string_view target) const {
    std::lock_guard lock(refusals_->mu);
    std::vector<std::string> warnings = std::exchange(refusals_->folderWarnings, {});
    if (refusals_->cloudFiles > 0) {
        warnings.push_back(std::string(target) + ": " + std::to_string(refusals_->cloudFiles) +
                           " bulut dosyasına dokunulmadı; yer tutucu, sabitlenmiş veya çevrimdışı dosyalar korunur "
                           "(ilki: " +
                           refusals_->firstCloudFile + ").");
        refusals_->cloudFiles = 0;
        refusals_->firstCloudFile.clear();
    }
    return warnings;
}

UserContentGuard UserContentGuard::withOwnRefusals() const { return UserContentGuard(folders_); }

}  // namespace tidora
