#include "settings/schedule_settings.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "records/records_json.h"

namespace tidora {
namespace {

// Rule keys are lower snake case ("user_temp"); anything else names no rule.
bool looksLikeRuleKey(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

Result<ScheduleSettings> validScheduleSettings(const ScheduleSettings& given) {
    ScheduleSettings schedule = given;
    if (schedule.lowSpaceThresholdMiB < kMinLowSpaceThresholdMiB ||
        schedule.lowSpaceThresholdMiB > kMaxLowSpaceThresholdMiB) {
        return fail("boş alan eşiği " + std::to_string(kMinLowSpaceThresholdMiB) + " ile " +
                    std::to_string(kMaxLowSpaceThresholdMiB) +
                    " MiB arasında olmalı: " + std::to_string(schedule.lowSpaceThresholdMiB));
    }
    if (schedule.ruleKeys.size() > kMaxScheduledRules) {
        return fail("zamanlanmış temizlik en fazla " + std::to_string(kMaxScheduledRules) + " kural içerebilir");
    }
    std::vector<std::string> keys;
    for (const std::string& raw : schedule.ruleKeys) {
        std::string key = trimSpace(raw);
        if (!looksLikeRuleKey(key)) return fail("geçersiz kural anahtarı: " + tidora::quoted(raw));
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return fail("kural iki kez seçilmiş: " + key);
        keys.push_back(std::move(key));
    }
    if (scheduleEnabled(schedule) && keys.empty()) {
        return fail("zamanlanmış temizlik için en az bir kural seçilmeli");
    }
    schedule.ruleKeys = List<std::string>(std::move(keys));
    return schedule;
}

Result<ScheduleSettings> decodeScheduleSection(const Json& section) {
    if (!section.is_object()) return fail("zamanlama bölümü bir JSON nesnesi olmalı");
    auto decoded = fromJsonStrict<ScheduleSettings>(section);
    if (!decoded) return decoded.error();
    if (!decoded->ruleKeys.isSet()) decoded->ruleKeys = List<std::string>::empty();
    return validScheduleSettings(*decoded);
}

bool scheduleEnabled(const ScheduleSettings& schedule) {
    return schedule.frequency != ScheduleFrequency::Off || schedule.whenLowSpace;
}

std::string badScheduleSectionWarning(const Error& reason) {
    return "Ayarlar dosyasındaki zamanlama bölümü okunamadı; zamanlanmış temizlik kapalı sayılıyor: " + reason.text();
}

}  // namespace tidora
