#include "settings/settings_codec.h"

#include <vector>

#include "catalog/category_minimum_ages.h"
#include "catalog/keep_list.h"
#include "common/json.h"
#include "common/time_format.h"
#include "records/records_json.h"
#include "settings/schedule_settings.h"

namespace tidora {

Result<StoredSettings> decodeSettings(std::string_view text, std::string* scheduleWarning) {
    auto parsed = parseJson(text);
    if (!parsed) return failWrapped("ayarlar dosyası JSON olarak okunamadı", parsed.error());
    if (!parsed->is_object()) return fail("ayarlar dosyası bir JSON nesnesi olmalı");
    // The schedule section is read on its own (schedule_settings.h).
    std::optional<Json> scheduleSection;
    if (const auto found = parsed->find("schedule"); found != parsed->end()) {
        scheduleSection = std::move(*found);
        parsed->erase("schedule");
    }
    auto settings = fromJsonStrict<StoredSettings>(*parsed);
    if (!settings) return failWrapped("ayarlar dosyası geçersiz", settings.error());
    if (!parsed->contains("version")) return fail("ayarlar dosyasında sürüm yok");
    if (settings->version != kSettingsVersion) {
        return fail("ayarlar dosyasının sürümü bilinmiyor: " + std::to_string(settings->version));
    }
    if (settings->keep.size() > kMaxKeepEntries) {
        return fail("koruma listesi en fazla " + std::to_string(kMaxKeepEntries) + " öğe tutabilir");
    }
    std::vector<KeepEntry> keep;
    for (const KeepEntry& entry : settings->keep) {
        auto normalized = normalizeKeepEntry(entry);
        if (!normalized) return failWrapped("ayarlar dosyasındaki koruma listesi geçersiz", normalized.error());
        keep.push_back(std::move(*normalized));
    }
    settings->keep = List<KeepEntry>(std::move(keep));
    if (auto days = validQuarantineRetentionDays(settings->quarantineRetentionDays); !days) {
        return failWrapped("ayarlar dosyası geçersiz", days.error());
    }
    if (!settings->retentionNoticeAt.empty() && !parseRFC3339(settings->retentionNoticeAt)) {
        return fail("ayarlar dosyası geçersiz: saklama bildiriminin zamanı okunamadı: " + settings->retentionNoticeAt);
    }
    if (auto space = validQuarantineLowSpaceGigabytes(settings->quarantineLowSpaceGigabytes); !space) {
        return failWrapped("ayarlar dosyası geçersiz", space.error());
    }
    auto minimums = validCategoryMinimumAges(settings->categoryMinimumAges.items());
    if (!minimums) return failWrapped("ayarlar dosyası geçersiz", minimums.error());
    // Stored as written: a 0-day entry the file holds is a damaged file, as
    // the program never writes one.
    if (minimums->size() != settings->categoryMinimumAges.size()) {
        return fail("ayarlar dosyası geçersiz: en az yaş 0 gün olarak kaydedilmiş");
    }
    settings->categoryMinimumAges = List<CategoryMinimumAge>(std::move(*minimums));
    settings->schedule = ScheduleSettings{};
    settings->schedule.ruleKeys = List<std::string>::empty();
    if (scheduleSection && !scheduleSection->is_null()) {
        auto schedule = decodeScheduleSection(*scheduleSection);
        if (schedule) {
            settings->schedule = std::move(*schedule);
        } else if (scheduleWarning != nullptr) {
            *scheduleWarning = badScheduleSectionWarning(schedule.error());
        }
    }
    return settings;
}

std::string encodeSettings(const StoredSettings& settings) {
    StoredSettings written = settings;
    written.version = kSettingsVersion;
    if (!written.keep.isSet()) written.keep = List<KeepEntry>::empty();
    if (!written.categoryMinimumAges.isSet()) written.categoryMinimumAges = List<CategoryMinimumAge>::empty();
    if (!written.schedule.ruleKeys.isSet()) written.schedule.ruleKeys = List<std::string>::empty();
    Json json = toJson(written);
    // A schedule never turned on leaves the file as it was before schedules.
    ScheduleSettings never;
    never.ruleKeys = List<std::string>::empty();
    if (written.schedule == never) json.erase("schedule");
    return dumpCompact(json) + "\n";
}

Result<std::int64_t> validQuarantineRetentionDays(std::int64_t days) {
    if (days < 0 || days > kMaxQuarantineRetentionDays) {
        return fail("karantina saklama süresi 0 (kapalı) ile " + std::to_string(kMaxQuarantineRetentionDays) +
                    " gün arasında olmalı: " + std::to_string(days));
    }
    return days;
}

Result<std::int64_t> validQuarantineLowSpaceGigabytes(std::int64_t gigabytes) {
    if (gigabytes < 0 || gigabytes > kMaxQuarantineLowSpaceGigabytes) {
        return fail("düşük boş alan sınırı 0 (kapalı) ile " + std::to_string(kMaxQuarantineLowSpaceGigabytes) +
                    " GB arasında olmalı: " + std::to_string(gigabytes));
    }
    return gigabytes;
}

}  // namespace tidora
