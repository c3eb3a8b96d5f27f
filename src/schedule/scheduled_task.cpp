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

std::optional<ScheduledStartReason> scheduledStartDue(const ScheduleSettings& schedule,
                                                      std::optional<std::int64_t> lastRunSeconds,
                                                      std::int64_t nowSeconds,
                                                      std::optional<std::uint64_t> systemFreeBytes) {
    // A clock set back since the last run makes it count as just now.
    const std::int64_t since = lastRunSeconds ? std::max<std::int64_t>(nowSeconds - *lastRunSeconds, 0) : -1;
    const auto ranWithin = [&](std::int64_t seconds) { return since >= 0 && since < seconds; };
    std::int64_t period = 0;
    switch (schedule.frequency) {
        case ScheduleFrequency::Daily: period = 20 * kHour; break;
        case ScheduleFrequency::Weekly: period = 6 * 24 * kHour; break;
        case ScheduleFrequency::Monthly: period = 27 * 24 * kHour; break;
        case ScheduleFrequency::Off: break;
    }
    if (period > 0 && !ranWithin(period)) return ScheduledStartReason::Calendar;
    if (schedule.whenLowSpace && systemFreeBytes &&
        *systemFreeBytes < static_cast<std::uint64_t>(schedule.lowSpaceThresholdMiB) * 1024 * 1024 &&
        !ranWithin(24 * kHour)) {
        return ScheduledStartReason::LowSpace;
    }
    return std::nullopt;
}

}  // namespace tidora
