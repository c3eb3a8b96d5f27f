#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "records/records.h"

// The settings file's text, both ways (the rules are in settings_file.h).
namespace tidora {

inline constexpr std::int64_t kSettingsVersion = 1;

// The file's text into settings, every keep entry in its stored form, or the
// Turkish reason it is refused. A bad "schedule" section alone does not
// refuse the file: the schedule is then the default (off) and, when given,
// scheduleWarning says why (schedule_settings.h).
Result<StoredSettings> decodeSettings(std::string_view text, std::string* scheduleWarning = nullptr);
std::string encodeSettings(const StoredSettings& settings);

// The retention in days, or the Turkish reason it cannot be one.
Result<std::int64_t> validQuarantineRetentionDays(std::int64_t days);
// The low free space threshold in GB, or the Turkish reason it cannot be one.
Result<std::int64_t> validQuarantineLowSpaceGigabytes(std::int64_t gigabytes);

}  // namespace tidora
