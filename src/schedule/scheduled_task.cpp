#include "schedule/scheduled_task.h"

#include <algorithm>

namespace tidora {
namespace {

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string calendarTrigger(ScheduleFrequency frequency, std::string_view today) {
    const std::string start = "<StartBoundary>" + std::string(today) + "T12:00:00</StartBoundary>";
    switch (frequency) {
        case ScheduleFrequency::Daily:
            return "<CalendarTrigger>" + start +
                   "<Enabled>true</Enabled><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"
                   "</CalendarTrigger>";
        case ScheduleFrequency::Weekly:
            return "<CalendarTrigger>" + start +
                   "<Enabled>true</Enabled><ScheduleByWeek><DaysOfWeek><Monday /></DaysOfWeek>"
                   "<WeeksInterval>1</WeeksInterval></ScheduleByWeek></CalendarTrigger>";
        case ScheduleFrequency::Monthly:
            return "<CalendarTrigger>" + start +
                   "<Enabled>true</Enabled><ScheduleByMonth><DaysOfMonth><Day>1</Day></DaysOfMonth><Months>"
                   "<January /><February /><March /><April /><May /><June /><July /><August /><September />"
                   "<October /><November /><December /></Months></ScheduleByMonth></CalendarTrigger>";
        case ScheduleFrequency::Off:
            break;
    }
    return {};
}

constexpr std::int64_t kHour = 3600;

}  // namespace

// The elements stand in the order the Task Scheduler itself writes them
// when it exports a task.
std::string scheduledTaskDefinition(const ScheduleSettings& schedule, std::string_view executable,
                                    std::string_view today) {
    std::string triggers = calendarTrigger(schedule.frequency, today);
    if (schedule.whenLowSpace) {
        triggers += "<TimeTrigger><Repetition><Interval>PT1H</Interval></Repetition><StartBoundary>" +
                    std::string(today) + "T00:00:00</StartBoundary><Enabled>true</Enabled></TimeTrigger>";
    }
    return "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
           "<RegistrationInfo><Author>Zenvora Tidora</Author><Description>Zenvora Tidora'nın zamanlanmış "
           "temizliği: yalnızca seçilen kurallar, pencere açıkken çalışmaz.</Description></RegistrationInfo>"
           "<Triggers>" +
           triggers +
           "</Triggers>"
           "<Principals><Principal id=\"Author\"><LogonType>InteractiveToken</LogonType>"
           "<RunLevel>LeastPrivilege</RunLevel></Principal></Principals>"
           "<Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
           "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
           "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
           "<StartWhenAvailable>true</StartWhenAvailable>"
           "<Enabled>true</Enabled><ExecutionTimeLimit>PT2H</ExecutionTimeLimit></Settings>"
           "<Actions Context=\"Author\"><Exec><Command>" +
           xmlEscaped(executable) + "</Command><Arguments>" + std::string(kScheduledCleanSwitch) +
           "</Arguments></Exec></Actions></Task>";
}

namespace {

constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kCalendarHour = 12 * kHour;  // the calendar trigger's 12:00

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The newest calendar start at or before now: 12:00 local time every day,
// every Monday or on the 1st of every month; as Unix time.
std::int64_t latestCalendarStart(ScheduleFrequency frequency, std::int64_t nowSeconds, std::int64_t utcOffsetSeconds) {
    const std::int64_t local = nowSeconds + utcOffsetSeconds;
    const std::int64_t today = floorDiv(local, kDay);
    const bool pastNoon = local - today * kDay >= kCalendarHour;
    std::int64_t day = today;
    switch (frequency) {
        case ScheduleFrequency::Daily:
            if (!pastNoon) day -= 1;
            break;
        case ScheduleFrequency::Weekly: {
            // 1970-01-01 was a Thursday: (days + 3) mod 7 counts from Monday.
            day -= ((today + 3) % 7 + 7) % 7;
            if (day == today && !pastNoon) day -= 7;
            break;
        }
        case ScheduleFrequency::Monthly: {
            const CivilDate date = civilFromDays(today);
            day = daysFromCivil(date.year, date.month, 1);
            if (day == today && !pastNoon) {
                day = date.month == 1 ? daysFromCivil(date.year - 1, 12, 1) : daysFromCivil(date.year, date.month - 1, 1);
            }
            break;
        }
        case ScheduleFrequency::Off: break;
    }
    return day * kDay + kCalendarHour - utcOffsetSeconds;
}

}  // namespace

std::optional<ScheduledStartReason> scheduledStartDue(const ScheduleSettings& schedule,
                                                      std::optional<std::int64_t> lastRunSeconds,
                                                      std::int64_t nowSeconds, std::int64_t utcOffsetSeconds,
                                                      std::optional<std::uint64_t> systemFreeBytes) {
    // A clock set back since the last run makes it count as just now.
    const std::int64_t last = lastRunSeconds ? std::min(*lastRunSeconds, nowSeconds) : 0;
    const auto ranWithin = [&](std::int64_t seconds) { return lastRunSeconds && nowSeconds - last < seconds; };
    if (schedule.frequency != ScheduleFrequency::Off &&
        (!lastRunSeconds || last < latestCalendarStart(schedule.frequency, nowSeconds, utcOffsetSeconds))) {
        return ScheduledStartReason::Calendar;
    }
    if (schedule.whenLowSpace && systemFreeBytes &&
        *systemFreeBytes < static_cast<std::uint64_t>(schedule.lowSpaceThresholdMiB) * 1024 * 1024 &&
        !ranWithin(kDay)) {
        return ScheduledStartReason::LowSpace;
    }
    return std::nullopt;
}

}  // namespace tidora
