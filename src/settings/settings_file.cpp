#include "settings/settings_file.h"

#include <array>
#include <chrono>

#include "catalog/platform_paths.h"
#include "common/text.h"
#include "common/time_format.h"
#include "common/windows_path.h"
#include "settings/settings_codec.h"

namespace tidora {
namespace {

Result<std::string> settingsPath(const os::SystemFolders& folders, const os::FileSystem& fs) {
    const auto root = applicationStateRoot(folders, fs);
    if (!root) return failWrapped("uygulama veri kökü alınamadı", root.error());
    return winpath::join({*root, std::string(kSettingsFileName)});
}

// Moves the damaged file aside, never over another file, and gives its new name.
Result<std::string> setDamagedSettingsAside(const os::FileSystem& fs, const os::Clock& clock, const std::string& path) {
    const os::TimePoint now = clock.now();
    const std::string stamp = formatFileStamp(
        std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count(), clock.utcOffsetSeconds(now));
    auto folder = fs.openDirectory(winpath::dir(path));
    if (!folder) return folder.error();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string candidate = std::string(kSettingsFileName) + ".damaged-" + stamp;
        if (attempt > 1) candidate += "-" + std::to_string(attempt);
        const auto taken = fs.lstat(winpath::join({winpath::dir(path), candidate}));
        if (taken || !taken.error().isNotFound()) continue;
        if (auto moved = (*folder)->moveFileTo(kSettingsFileName, **folder, candidate, os::ExistingTarget::Refuse);
            !moved) {
            return moved.error();
        }
        return candidate;
    }
    return fail("kullanılmayan bir ad bulunamadı");
}

}  // namespace

LoadedSettings loadSettings(const os::SystemFolders& folders, const os::FileSystem& fs, const os::Clock& clock) {
    LoadedSettings loaded;
    loaded.settings.version = kSettingsVersion;
    loaded.settings.keep = List<KeepEntry>::empty();
    loaded.settings.schedule.ruleKeys = List<std::string>::empty();
    const auto path = settingsPath(folders, fs);
    if (!path) {
        loaded.settled = false;
        return loaded;
    }
    const auto text = fs.readFile(*path, kMaxSettingsFileBytes);
    if (!text) {
        if (text.error().isNotFound()) return loaded;
        loaded.warning = "Ayarlar dosyası okunamadı; varsayılan ayarlar kullanılıyor: " + text.error().text();
        return loaded;
    }
    std::string scheduleWarning;
    auto decoded = decodeSettings(*text, &scheduleWarning);
    if (decoded) {
        loaded.settings = std::move(*decoded);
        if (!scheduleWarning.empty()) loaded.warning = std::move(scheduleWarning);
        return loaded;
    }
    const auto keptAs = setDamagedSettingsAside(fs, clock, *path);
    loaded.warning = keptAs ? "Ayarlar dosyası bozuktu; kenara alındı (" + *keptAs +
                                  ") ve varsayılan ayarlar kullanılıyor: " + decoded.error().text()
                            : "Ayarlar dosyası bozuk ve kenara alınamadı; varsayılan ayarlar kullanılıyor: " +
                                  decoded.error().text();
    return loaded;
}

Status saveSettings(const os::SystemFolders& folders, const os::FileSystem& fs, const os::Random& random,
                    const StoredSettings& settings) {
    const auto path = settingsPath(folders, fs);
    if (!path) return path.error();
    if (auto created = fs.createDirectories(winpath::dir(*path)); !created) return created;
    std::array<std::uint8_t, 8> drawn{};
    if (auto ok = random.randomBytes(drawn); !ok) return ok;
    const std::string temporary = winpath::join({winpath::dir(*path), "settings-" + hexLower(drawn) + ".tmp"});
    // On failure the temporary file goes if it can; the write's own error is
    // the one reported.
    if (auto written = fs.writeNewFile(temporary, encodeSettings(settings)); !written) {
        (void)os::deleteFileAt(fs, temporary);
        return written;
    }
    if (auto replaced = fs.replaceFile(temporary, *path); !replaced) {
        (void)os::deleteFileAt(fs, temporary);
        return replaced;
    }
    return {};
}

}  // namespace tidora
