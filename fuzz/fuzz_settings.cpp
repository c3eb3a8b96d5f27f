// Any bytes as the settings file: the decoder answers with settings or a
// Turkish error text, never a crash. Settings it accepts are in their stored
// form: written and read again they come back unchanged, and every keep
// entry normalises to itself. A schedule section is either accepted whole
// (then valid on its own again) or set to the default with a warning.

#include <cstdlib>
#include <string_view>

#include "catalog/keep_list.h"
#include "settings/schedule_settings.h"
#include "settings/settings_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string scheduleWarning;
    const auto decoded = decodeSettings(text, &scheduleWarning);
    if (!decoded) {
        if (decoded.error().text().empty()) std::abort();
        return 0;
    }
    const ScheduleSettings& schedule = decoded->schedule;
    const auto valid = validScheduleSettings(schedule);
    if (!valid || !(*valid == schedule)) std::abort();
    if (!scheduleWarning.empty() && (scheduleEnabled(schedule) || !schedule.ruleKeys.isEmpty())) std::abort();
    if (decoded->version != kSettingsVersion || decoded->keep.size() > kMaxKeepEntries) std::abort();
    for (const KeepEntry& entry : decoded->keep) {
        const auto again = normalizeKeepEntry(entry);
        if (!again || !(*again == entry)) std::abort();
    }
    const auto reread = decodeSettings(encodeSettings(*decoded));
    if (!reread || !(*reread == *decoded)) std::abort();
    return 0;
}
