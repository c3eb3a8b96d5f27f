#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"
#include "settings/settings_codec.h"

// The cleaner's settings: one JSON file beside the history database,
// RoamingAppData\ZenvoraTidora\settings.json. Its rules:
//   1. It is written whole or not at all: a temporary file beside it, then
//      replaced over it.
//   2. It is read strictly: one JSON object of the known keys only, each
//      value in its range, every keep entry valid; anything else makes it
//      damaged, except a bad "schedule" section, which only turns the
//      scheduled clean off (one warning). A key it lacks (a file of an
//      earlier build) is its default.
//   3. A damaged file gives the defaults and one warning; it is set aside
//      under a name of its own, never read again and never overwritten.
//   4. A missing file is the defaults, silently.
namespace tidora {

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

struct LoadedSettings {
    StoredSettings settings;
    // Said once to the user: the file was damaged and what became of it.
    std::optional<std::string> warning;
    // False when the state folder itself could not be had: the defaults
    // then stand for this call only, and the next one reads again.
    bool settled = true;
};

// Reads the settings; never fails: whatever goes wrong gives the defaults,
// with a warning unless the file is simply not there yet (or its folder
// cannot be had, which the history reports already).
LoadedSettings loadSettings(const os::SystemFolders& folders, const os::FileSystem& fs, const os::Clock& clock);

// Writes the settings atomically (rule 1).
Status saveSettings(const os::SystemFolders& folders, const os::FileSystem& fs, const os::Random& random,
                    const StoredSettings& settings);

}  // namespace tidora
