#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "records/records.h"

// The Task Scheduler task of the scheduled clean, and when a start of it is
// due. One task of the user, "\ZenvoraTidora\Zamanlanmış Temizlik":
//   1. the calendar trigger: every day, every Monday or on the 1st of every
//      month at 12:00 local time; a start missed while the PC was off runs
//      as soon as it can;
//   2. with "when free space is low", a trigger every hour, whose start
//      cleans only when the system volume holds less than the threshold;
//   3. one action, ZenvoraTidora.exe --scheduled-clean, with the user's
//      interactive token and least privilege: no password is stored and
//      nothing runs elevated;
//   4. one start at a time; a start while one runs is dropped.
// Both triggers start the same program, so a start decides itself whether it
// is due (scheduledStartDue): two close starts never clean twice.
namespace tidora {

inline constexpr std::string_view kScheduledTaskFolder = "\\ZenvoraTidora";
inline constexpr std::string_view kScheduledTaskName = "Zamanlanmış Temizlik";
inline constexpr std::string_view kScheduledCleanSwitch = "--scheduled-clean";

// The task's XML for the program at executable, the calendar's first start
// on the local date today ("2025-03-14").
std::string scheduledTaskDefinition(const ScheduleSettings& schedule, std::string_view executable,
                                    std::string_view today);

// Why a start cleans, or nothing when it is not due.
enum class ScheduledStartReason { Calendar, LowSpace };

// A calendar start is due when no scheduled clean ran since the newest
// calendar start time at or before now (12:00 local time of today, of the
// last Monday or of the 1st of the month), whichever trigger started it: a
// start missed while the PC was off runs at the next start, and the hourly
// trigger never brings the calendar clean forward. A low-space start is due
// when free space is below the threshold and no scheduled clean ran in the
// last 24 hours (quarantined files free no space, so the hourly check would
// otherwise clean every hour). lastRunSeconds is the Unix time of the newest
// scheduled clean that ran, if any; utcOffsetSeconds the local time's
// offset now.
std::optional<ScheduledStartReason> scheduledStartDue(const ScheduleSettings& schedule,
                                                      std::optional<std::int64_t> lastRunSeconds,
                                                      std::int64_t nowSeconds, std::int64_t utcOffsetSeconds,
                                                      std::optional<std::uint64_t> systemFreeBytes);

}  // namespace tidora
