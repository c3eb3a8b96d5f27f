#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"
#include "records/records.h"

// The schedule section of the settings file, kept apart from the rest: a bad
// section turns the scheduled clean off and says so once, while the keep
// list and the other settings of the same file still hold.
//   {"frequency":"weekly","whenLowSpace":true,"lowSpaceThresholdMiB":10240,
//    "ruleKeys":["user_temp"]}
namespace tidora {

inline constexpr std::size_t kMaxScheduledRules = 64;

// The section as stored, checked strictly (unknown keys, a bad value, a bad
// or repeated rule key are refused with the reason).
Result<ScheduleSettings> decodeScheduleSection(const Json& section);

// The checks of decodeScheduleSection on a record already decoded (a change
// asked for in line mode); gives it with its rule keys trimmed.
Result<ScheduleSettings> validScheduleSettings(const ScheduleSettings& schedule);

// Something would start the scheduled clean.
bool scheduleEnabled(const ScheduleSettings& schedule);

// The warning said once when the section could not be read.
std::string badScheduleSectionWarning(const Error& reason);

}  // namespace tidora
