#include "records/records_json.h"

#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/text.h"

namespace tidora {
namespace {

template <class Enum>
struct Texts;

template <>
struct Texts<RuleHandler> {
    static constexpr std::array<std::pair<RuleHandler, std::string_view>, 5> table{{
        {RuleHandler::Filesystem, "filesystem"},
        {RuleHandler::RecycleBin, "recycle_bin"},
        {RuleHandler::DeliveryOptimization, "delivery_optimization"},
        {RuleHandler::Command, "command"},
        {RuleHandler::Guidance, "guidance"},
    }};
};

template <>
struct Texts<ActionStatus> {
    static constexpr std::array<std::pair<ActionStatus, std::string_view>, 4> table{{
        {ActionStatus::Unset, ""},
        {ActionStatus::Completed, "completed"},
        {ActionStatus::Failed, "failed"},
        {ActionStatus::Restored, "restored"},
    }};
};

template <>
struct Texts<PlannedStatus> {
    static constexpr std::array<std::pair<PlannedStatus, std::string_view>, 3> table{{
        {PlannedStatus::Unset, ""},
        {PlannedStatus::Ready, "ready"},
        {PlannedStatus::Admin, "admin"},
    }};
};

template <>
struct Texts<AppDataClassification> {
    static constexpr std::array<std::pair<AppDataClassification, std::string_view>, 10> table{{
        {AppDataClassification::Unset, ""},
        {AppDataClassification::Protected, "protected"},
        {AppDataClassification::Installed, "installed"},
        {AppDataClassification::Active, "active"},
        {AppDataClassification::RemovedAppData, "removed_app_data"},
        {AppDataClassification::Review, "review"},
        {AppDataClassification::Unknown, "unknown"},
        {AppDataClassification::SafeCache, "safe_cache"},
        {AppDataClassification::CacheActive, "cache_active"},
        {AppDataClassification::CachePartial, "cache_partial"},
    }};
};

template <>
struct Texts<AppDataAction> {
    static constexpr std::array<std::pair<AppDataAction, std::string_view>, 3> table{{
        {AppDataAction::None, ""},
        {AppDataAction::DeleteCache, "delete_cache"},
        {AppDataAction::QuarantineLeftover, "quarantine_leftover"},
    }};
};

template <>
struct Texts<RollbackState> {
    static constexpr std::array<std::pair<RollbackState, std::string_view>, 5> table{{
        {RollbackState::None, "none"},
        {RollbackState::Held, "held"},
        {RollbackState::PartlyRestored, "partly_restored"},
        {RollbackState::Restored, "restored"},
        {RollbackState::Purged, "purged"},
    }};
};

template <>
struct Texts<KeepKind> {
    static constexpr std::array<std::pair<KeepKind, std::string_view>, 4> table{{
        {KeepKind::Unset, ""},
        {KeepKind::Folder, "folder"},
        {KeepKind::Files, "files"},
        {KeepKind::Rule, "rule"},
    }};
};

template <>
struct Texts<ScheduleFrequency> {
    static constexpr std::array<std::pair<ScheduleFrequency, std::string_view>, 4> table{{
        {ScheduleFrequency::Off, "off"},
        {ScheduleFrequency::Daily, "daily"},
        {ScheduleFrequency::Weekly, "weekly"},
        {ScheduleFrequency::Monthly, "monthly"},
    }};
};

template <>
struct Texts<OperationKind> {
    static constexpr std::array<std::pair<OperationKind, std::string_view>, 7> table{{
        {OperationKind::None, ""},
        {OperationKind::Analysis, "analysis"},
        {OperationKind::Clean, "clean"},
        {OperationKind::Restore, "restore"},
        {OperationKind::Purge, "purge"},
        {OperationKind::AppDataInventory, "appdata_inventory"},
        {OperationKind::AppDataClean, "appdata_clean"},
    }};
};

template <>
struct Texts<OperationPhase> {
    static constexpr std::array<std::pair<OperationPhase, std::string_view>, 11> table{{
        {OperationPhase::None, ""},
        {OperationPhase::Verifying, "verifying"},
        {OperationPhase::Walking, "walking"},
        {OperationPhase::Evidence, "evidence"},
        {OperationPhase::Deleting, "deleting"},
        {OperationPhase::Moving, "moving"},
        {OperationPhase::Restoring, "restoring"},
        {OperationPhase::Recording, "recording"},
        {OperationPhase::Sealing, "sealing"},
        {OperationPhase::Command, "command"},
        {OperationPhase::Elevated, "elevated"},
    }};
};

template <class Enum>
std::string_view textOf(Enum value) {
    for (const auto& [known, text] : Texts<Enum>::table) {
        if (known == value) return text;
    }
    return {};
}

}  // namespace

std::string_view recordText(RuleHandler value) { return textOf(value); }
std::string_view recordText(OperationKind value) { return textOf(value); }
std::string_view recordText(OperationPhase value) { return textOf(value); }
std::string_view recordText(ActionStatus value) { return textOf(value); }
std::string_view recordText(PlannedStatus value) { return textOf(value); }
std::string_view recordText(AppDataClassification value) { return textOf(value); }
std::string_view recordText(AppDataAction value) { return textOf(value); }
std::string_view recordText(RollbackState value) { return textOf(value); }
std::string_view recordText(KeepKind value) { return textOf(value); }
std::string_view recordText(ScheduleFrequency value) { return textOf(value); }

template <class Enum>
std::optional<Enum> recordValue(std::string_view text) {
    for (const auto& [value, known] : Texts<Enum>::table) {
        if (known == text) return value;
    }
    return std::nullopt;
}

template std::optional<RuleHandler> recordValue<RuleHandler>(std::string_view);
template std::optional<ActionStatus> recordValue<ActionStatus>(std::string_view);
template std::optional<PlannedStatus> recordValue<PlannedStatus>(std::string_view);
template std::optional<AppDataClassification> recordValue<AppDataClassification>(std::string_view);
template std::optional<AppDataAction> recordValue<AppDataAction>(std::string_view);
template std::optional<RollbackState> recordValue<RollbackState>(std::string_view);
template std::optional<OperationKind> recordValue<OperationKind>(std::string_view);
template std::optional<KeepKind> recordValue<KeepKind>(std::string_view);
template std::optional<ScheduleFrequency> recordValue<ScheduleFrequency>(std::string_view);
template std::optional<OperationPhase> recordValue<OperationPhase>(std::string_view);

namespace {

template <class Record, class T>
struct Field {
    const char* key;
    T Record::*member;
};

template <class Record>
struct Layout;

#define TIDORA_FIELD(record, name) Field<record, decltype(record::name)>{#name, &record::name}

template <>
struct Layout<CleanRule> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(CleanRule, key), TIDORA_FIELD(CleanRule, name), TIDORA_FIELD(CleanRule, category),
        TIDORA_FIELD(CleanRule, description), TIDORA_FIELD(CleanRule, paths), TIDORA_FIELD(CleanRule, handler),
        TIDORA_FIELD(CleanRule, minAgeHours), TIDORA_FIELD(CleanRule, risk), TIDORA_FIELD(CleanRule, defaultSafe),
        TIDORA_FIELD(CleanRule, defaultAggressive), TIDORA_FIELD(CleanRule, requiresAdmin),
        TIDORA_FIELD(CleanRule, reversible), TIDORA_FIELD(CleanRule, supportsPreview));
};

template <>
struct Layout<ScanItem> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(ScanItem, ruleKey), TIDORA_FIELD(ScanItem, name), TIDORA_FIELD(ScanItem, category),
        TIDORA_FIELD(ScanItem, path), TIDORA_FIELD(ScanItem, sizeBytes), TIDORA_FIELD(ScanItem, fileCount),
        TIDORA_FIELD(ScanItem, risk), TIDORA_FIELD(ScanItem, riskLabel), TIDORA_FIELD(ScanItem, isCritical));
};

template <>
struct Layout<KeptItem> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(KeptItem, ruleKey), TIDORA_FIELD(KeptItem, name), TIDORA_FIELD(KeptItem, category),
        TIDORA_FIELD(KeptItem, path), TIDORA_FIELD(KeptItem, sizeBytes), TIDORA_FIELD(KeptItem, fileCount),
        TIDORA_FIELD(KeptItem, reason));
};

template <>
struct Layout<ScanReport> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(ScanReport, items), TIDORA_FIELD(ScanReport, totalBytes), TIDORA_FIELD(ScanReport, totalFiles),
        TIDORA_FIELD(ScanReport, startedAt), TIDORA_FIELD(ScanReport, finishedAt),
        TIDORA_FIELD(ScanReport, warnings), TIDORA_FIELD(ScanReport, kept));
};

template <>
struct Layout<CleanRequest> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(CleanRequest, ruleKeys), TIDORA_FIELD(CleanRequest, restorePoint),
        TIDORA_FIELD(CleanRequest, flushDns), TIDORA_FIELD(CleanRequest, storeCache), TIDORA_FIELD(CleanRequest, dism),
        TIDORA_FIELD(CleanRequest, quarantine), TIDORA_FIELD(CleanRequest, allowElevation),
        TIDORA_FIELD(CleanRequest, planId));
};

template <>
struct Layout<PlannedAction> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(PlannedAction, name), TIDORA_FIELD(PlannedAction, ruleKey), TIDORA_FIELD(PlannedAction, category),
        TIDORA_FIELD(PlannedAction, path), TIDORA_FIELD(PlannedAction, expectedBytes),
        TIDORA_FIELD(PlannedAction, expectedFiles), TIDORA_FIELD(PlannedAction, risk),
        TIDORA_FIELD(PlannedAction, riskLabel), TIDORA_FIELD(PlannedAction, requiresAdmin),
        TIDORA_FIELD(PlannedAction, reversible), TIDORA_FIELD(PlannedAction, status),
        TIDORA_FIELD(PlannedAction, reason));
};

template <>
struct Layout<CleanPlan> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(CleanPlan, id), TIDORA_FIELD(CleanPlan, createdAt), TIDORA_FIELD(CleanPlan, actions),
        TIDORA_FIELD(CleanPlan, totalBytes), TIDORA_FIELD(CleanPlan, totalFiles),
        TIDORA_FIELD(CleanPlan, requiresElevation), TIDORA_FIELD(CleanPlan, reversible),
        TIDORA_FIELD(CleanPlan, warnings));
};

template <>
struct Layout<ActionResult> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(ActionResult, name), TIDORA_FIELD(ActionResult, ok), TIDORA_FIELD(ActionResult, message),
        TIDORA_FIELD(ActionResult, deletedFiles), TIDORA_FIELD(ActionResult, freedBytes),
        TIDORA_FIELD(ActionResult, quarantinedBytes), TIDORA_FIELD(ActionResult, failed),
        TIDORA_FIELD(ActionResult, status), TIDORA_FIELD(ActionResult, requiresAdmin),
        TIDORA_FIELD(ActionResult, reversible), TIDORA_FIELD(ActionResult, rollbackId),
        TIDORA_FIELD(ActionResult, skipped));
};

template <>
struct Layout<CleanResult> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(CleanResult, deletedFiles), TIDORA_FIELD(CleanResult, freedBytes),
        TIDORA_FIELD(CleanResult, quarantinedBytes), TIDORA_FIELD(CleanResult, failed), TIDORA_FIELD(CleanResult, ok),
        TIDORA_FIELD(CleanResult, partial), TIDORA_FIELD(CleanResult, warnings), TIDORA_FIELD(CleanResult, actions),
        TIDORA_FIELD(CleanResult, rollbackId), TIDORA_FIELD(CleanResult, rollbackReady));
};

template <>
struct Layout<CleanHistoryEntry> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(CleanHistoryEntry, id), TIDORA_FIELD(CleanHistoryEntry, cleanedAt),
        TIDORA_FIELD(CleanHistoryEntry, freedBytes), TIDORA_FIELD(CleanHistoryEntry, quarantinedBytes),
        TIDORA_FIELD(CleanHistoryEntry, deletedFiles), TIDORA_FIELD(CleanHistoryEntry, failed),
        TIDORA_FIELD(CleanHistoryEntry, rollbackId), TIDORA_FIELD(CleanHistoryEntry, ok),
        TIDORA_FIELD(CleanHistoryEntry, partial), TIDORA_FIELD(CleanHistoryEntry, warnings),
        TIDORA_FIELD(CleanHistoryEntry, rollbackState), TIDORA_FIELD(CleanHistoryEntry, rollbackResolvedAt),
        TIDORA_FIELD(CleanHistoryEntry, scheduled), TIDORA_FIELD(CleanHistoryEntry, skipped));
};

template <>
struct Layout<DashboardStats> {
    static constexpr auto fields = std::make_tuple(TIDORA_FIELD(DashboardStats, totalFreedBytes),
                                                   TIDORA_FIELD(DashboardStats, totalRuns),
                                                   TIDORA_FIELD(DashboardStats, startupCount));
};

template <>
struct Layout<ScheduledRunsSummary> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(ScheduledRunsSummary, runs), TIDORA_FIELD(ScheduledRunsSummary, skipped),
        TIDORA_FIELD(ScheduledRunsSummary, deletedFiles), TIDORA_FIELD(ScheduledRunsSummary, freedBytes),
        TIDORA_FIELD(ScheduledRunsSummary, quarantinedBytes), TIDORA_FIELD(ScheduledRunsSummary, failed),
        TIDORA_FIELD(ScheduledRunsSummary, lastAt), TIDORA_FIELD(ScheduledRunsSummary, lastSkipReason));
};

template <>
struct Layout<DashboardData> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(DashboardData, rules), TIDORA_FIELD(DashboardData, stats),
                        TIDORA_FIELD(DashboardData, warnings), TIDORA_FIELD(DashboardData, scheduledRuns));
};

template <>
struct Layout<StartupItem> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(StartupItem, location), TIDORA_FIELD(StartupItem, name), TIDORA_FIELD(StartupItem, command));
};

template <>
struct Layout<QuarantineJob> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(QuarantineJob, id), TIDORA_FIELD(QuarantineJob, createdAt), TIDORA_FIELD(QuarantineJob, totalBytes),
        TIDORA_FIELD(QuarantineJob, totalFiles), TIDORA_FIELD(QuarantineJob, entryCount),
        TIDORA_FIELD(QuarantineJob, targetNames), TIDORA_FIELD(QuarantineJob, orphan));
};

template <>
struct Layout<QuarantineInventory> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(QuarantineInventory, jobs), TIDORA_FIELD(QuarantineInventory, totalBytes),
                        TIDORA_FIELD(QuarantineInventory, warnings));
};

template <>
struct Layout<AppDataInventoryItem> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(AppDataInventoryItem, id), TIDORA_FIELD(AppDataInventoryItem, name),
        TIDORA_FIELD(AppDataInventoryItem, path), TIDORA_FIELD(AppDataInventoryItem, scope),
        TIDORA_FIELD(AppDataInventoryItem, sizeBytes), TIDORA_FIELD(AppDataInventoryItem, fileCount),
        TIDORA_FIELD(AppDataInventoryItem, lastModified), TIDORA_FIELD(AppDataInventoryItem, ageDays),
        TIDORA_FIELD(AppDataInventoryItem, classification), TIDORA_FIELD(AppDataInventoryItem, confidence),
        TIDORA_FIELD(AppDataInventoryItem, matchedSoftware), TIDORA_FIELD(AppDataInventoryItem, reasons),
        TIDORA_FIELD(AppDataInventoryItem, warnings), TIDORA_FIELD(AppDataInventoryItem, scanComplete),
        TIDORA_FIELD(AppDataInventoryItem, deletionAllowed), TIDORA_FIELD(AppDataInventoryItem, selectable),
        TIDORA_FIELD(AppDataInventoryItem, recommendedAction), TIDORA_FIELD(AppDataInventoryItem, keptReason));
};

template <>
struct Layout<AppDataInventoryReport> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(AppDataInventoryReport, id), TIDORA_FIELD(AppDataInventoryReport, items),
        TIDORA_FIELD(AppDataInventoryReport, installedEvidenceCount),
        TIDORA_FIELD(AppDataInventoryReport, desktopEvidenceCount),
        TIDORA_FIELD(AppDataInventoryReport, packagedEvidenceCount), TIDORA_FIELD(AppDataInventoryReport, totalBytes),
        TIDORA_FIELD(AppDataInventoryReport, reviewBytes), TIDORA_FIELD(AppDataInventoryReport, safeCacheBytes),
        TIDORA_FIELD(AppDataInventoryReport, actionableBytes), TIDORA_FIELD(AppDataInventoryReport, safeCacheCount),
        TIDORA_FIELD(AppDataInventoryReport, leftoverCount), TIDORA_FIELD(AppDataInventoryReport, startedAt),
        TIDORA_FIELD(AppDataInventoryReport, finishedAt), TIDORA_FIELD(AppDataInventoryReport, warnings));
};

template <>
struct Layout<AppDataCleanupRequest> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(AppDataCleanupRequest, inventoryId), TIDORA_FIELD(AppDataCleanupRequest, itemIds),
                        TIDORA_FIELD(AppDataCleanupRequest, planId));
};

template <>
struct Layout<AppDataCleanupAction> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(AppDataCleanupAction, itemId), TIDORA_FIELD(AppDataCleanupAction, name),
        TIDORA_FIELD(AppDataCleanupAction, path), TIDORA_FIELD(AppDataCleanupAction, action),
        TIDORA_FIELD(AppDataCleanupAction, expectedBytes), TIDORA_FIELD(AppDataCleanupAction, expectedFiles),
        TIDORA_FIELD(AppDataCleanupAction, reversible), TIDORA_FIELD(AppDataCleanupAction, requiresAdmin),
        TIDORA_FIELD(AppDataCleanupAction, reason));
};

template <>
struct Layout<AppDataCleanupPlan> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(AppDataCleanupPlan, id), TIDORA_FIELD(AppDataCleanupPlan, inventoryId),
        TIDORA_FIELD(AppDataCleanupPlan, createdAt), TIDORA_FIELD(AppDataCleanupPlan, actions),
        TIDORA_FIELD(AppDataCleanupPlan, totalBytes), TIDORA_FIELD(AppDataCleanupPlan, totalFiles),
        TIDORA_FIELD(AppDataCleanupPlan, permanentBytes), TIDORA_FIELD(AppDataCleanupPlan, quarantineBytes),
        TIDORA_FIELD(AppDataCleanupPlan, containsPermanent), TIDORA_FIELD(AppDataCleanupPlan, warnings));
};

template <>
struct Layout<RunningOperation> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(RunningOperation, operation), TIDORA_FIELD(RunningOperation, phase),
        TIDORA_FIELD(RunningOperation, target), TIDORA_FIELD(RunningOperation, path),
        TIDORA_FIELD(RunningOperation, filesDone), TIDORA_FIELD(RunningOperation, bytesDone),
        TIDORA_FIELD(RunningOperation, filesSkipped), TIDORA_FIELD(RunningOperation, filesTotal),
        TIDORA_FIELD(RunningOperation, bytesTotal), TIDORA_FIELD(RunningOperation, totalsKnown),
        TIDORA_FIELD(RunningOperation, targetsDone), TIDORA_FIELD(RunningOperation, targetsTotal),
        TIDORA_FIELD(RunningOperation, startedAt), TIDORA_FIELD(RunningOperation, elapsedMs),
        TIDORA_FIELD(RunningOperation, cancellable), TIDORA_FIELD(RunningOperation, cancelRequested));
};

// The first running operation's keys, then the list of all of them.
template <>
struct Layout<OperationProgress> {
    static constexpr auto fields = std::make_tuple(
        TIDORA_FIELD(OperationProgress, operation), TIDORA_FIELD(OperationProgress, phase),
        TIDORA_FIELD(OperationProgress, target), TIDORA_FIELD(OperationProgress, path),
        TIDORA_FIELD(OperationProgress, filesDone), TIDORA_FIELD(OperationProgress, bytesDone),
        TIDORA_FIELD(OperationProgress, filesSkipped), TIDORA_FIELD(OperationProgress, filesTotal),
        TIDORA_FIELD(OperationProgress, bytesTotal), TIDORA_FIELD(OperationProgress, totalsKnown),
        TIDORA_FIELD(OperationProgress, targetsDone), TIDORA_FIELD(OperationProgress, targetsTotal),
        TIDORA_FIELD(OperationProgress, startedAt), TIDORA_FIELD(OperationProgress, elapsedMs),
        TIDORA_FIELD(OperationProgress, cancellable), TIDORA_FIELD(OperationProgress, cancelRequested),
        TIDORA_FIELD(OperationProgress, operations));
};

template <>
struct Layout<KeepEntry> {
    static constexpr auto fields = std::make_tuple(TIDORA_FIELD(KeepEntry, kind), TIDORA_FIELD(KeepEntry, value));
};

template <>
struct Layout<CategoryMinimumAge> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(CategoryMinimumAge, category), TIDORA_FIELD(CategoryMinimumAge, days));
};

template <>
struct Layout<ScheduleSettings> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(ScheduleSettings, frequency), TIDORA_FIELD(ScheduleSettings, whenLowSpace),
                        TIDORA_FIELD(ScheduleSettings, lowSpaceThresholdMiB), TIDORA_FIELD(ScheduleSettings, ruleKeys));
};

template <>
struct Layout<StoredSettings> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(StoredSettings, version), TIDORA_FIELD(StoredSettings, keep),
                        TIDORA_FIELD(StoredSettings, quarantineRetentionDays),
                        TIDORA_FIELD(StoredSettings, retentionNoticeAt),
                        TIDORA_FIELD(StoredSettings, quarantineLowSpaceGigabytes),
                        TIDORA_FIELD(StoredSettings, categoryMinimumAges),
                        TIDORA_FIELD(StoredSettings, schedule));
};

template <>
struct Layout<SettingsView> {
    static constexpr auto fields =
        std::make_tuple(TIDORA_FIELD(SettingsView, keep), TIDORA_FIELD(SettingsView, warnings),
                        TIDORA_FIELD(SettingsView, quarantineRetentionDays),
                        TIDORA_FIELD(SettingsView, retentionNoticeAt),
                        TIDORA_FIELD(SettingsView, quarantineLowSpaceGigabytes),
                        TIDORA_FIELD(SettingsView, categoryMinimumAges),
                        TIDORA_FIELD(SettingsView, schedule));
};

#undef TIDORA_FIELD

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {};

// ---- encoding ----

template <class T>
Json encode(const T& value) {
    if constexpr (IsList<T>::value) {
        if (!value.isSet()) return Json(nullptr);
        Json array = Json::array();
        for (const auto& item : value) array.push_back(encode(item));
        return array;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t> ||
                         std::is_same_v<T, bool>) {
        return Json(value);
    } else if constexpr (std::is_enum_v<T>) {
        return Json(std::string(recordText(value)));
    } else {
        Json object = Json::object();
        std::apply([&](const auto&... field) { ((object[field.key] = encode(value.*(field.member))), ...); },
                   Layout<T>::fields);
        return object;
    }
}

// ---- decoding ----

template <class T>
std::string expectation() {
    if constexpr (IsList<T>::value) {
        return expectation<std::decay_t<decltype(std::declval<T>()[0])>>() + " listesi";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "metin";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "tam sayı";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "true ya da false";
    } else if constexpr (std::is_enum_v<T>) {
        std::string known;
        for (const auto& [value, text] : Texts<T>::table) {
            if (text.empty()) continue;
            known += (known.empty() ? "" : ", ") + quoted(text);
        }
        return known + " değerlerinden biri";
    } else {
        return "nesne";
    }
}

template <class T>
Status decode(const Json& value, T& out);

template <class Record, class T>
Status decodeField(const Json& object, const Field<Record, T>& field, Record& out) {
    const auto it = object.find(field.key);
    if (it == object.end() || it->is_null()) return {};
    if (decode(*it, out.*(field.member))) return {};
    return fail(quoted(field.key) + " alanı geçersiz: " + expectation<T>() + " bekleniyordu");
}

template <class Record>
Status decodeRecord(const Json& value, Record& out) {
    if (!value.is_object()) return fail("kayıt bir JSON nesnesi olmalı");
    Status status;
    // The first bad field ends the decoding and is the one reported.
    std::apply([&](const auto&... field) { (static_cast<bool>(status = decodeField(value, field, out)) && ...); },
               Layout<Record>::fields);
    return status;
}

template <class T>
Status decode(const Json& value, T& out) {
    if constexpr (IsList<T>::value) {
        if (value.is_null()) {
            out = T();
            return {};
        }
        if (!value.is_array()) return fail("liste bekleniyordu");
        using Item = std::decay_t<decltype(std::declval<T>()[0])>;
        std::vector<Item> items;
        items.reserve(value.size());
        for (const Json& element : value) {
            Item item{};
            if (auto status = decode(element, item); !status) return status;
            items.push_back(std::move(item));
        }
        out = T(std::move(items));
        return {};
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return fail("metin bekleniyordu");
        out = value.template get_ref<const std::string&>();
        return {};
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        const auto number = decodeInt64(value);
        if (!number) return std::unexpected(number.error());
        out = *number;
        return {};
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return fail("true ya da false bekleniyordu");
        out = value.template get<bool>();
        return {};
    } else if constexpr (std::is_enum_v<T>) {
        if (!value.is_string()) return fail("metin bekleniyordu");
        const auto known = recordValue<T>(value.template get_ref<const std::string&>());
        if (!known) return fail("bilinmeyen değer");
        out = *known;
        return {};
    } else {
        return decodeRecord(value, out);
    }
}

// ---- unknown keys ----

template <class T>
Status refuseUnknownKeys(const Json& value);

template <class Record>
Status refuseUnknownRecordKeys(const Json& value) {
    if (!value.is_object()) return {};  // the type check of decodeRecord reports it
    for (const auto& [key, member] : value.items()) {
        Status status = fail("bilinmeyen alan " + tidora::quoted(key));
        std::apply(
            [&](const auto&... field) {
                (void)((key == field.key
                            ? (status = refuseUnknownKeys<std::decay_t<decltype(std::declval<Record>().*(field.member))>>(
                                   member),
                               true)
                            : false) ||
                       ...);
            },
            Layout<Record>::fields);
        if (!status) return status;
    }
    return {};
}

template <class T>
Status refuseUnknownKeys(const Json& value) {
    if constexpr (IsList<T>::value) {
        using Item = std::decay_t<decltype(std::declval<T>()[0])>;
        if (!value.is_array()) return {};
        for (const Json& element : value) {
            if (auto status = refuseUnknownKeys<Item>(element); !status) return status;
        }
        return {};
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t> ||
                         std::is_same_v<T, bool> || std::is_enum_v<T>) {
        return {};
    } else {
        return refuseUnknownRecordKeys<T>(value);
    }
}

}  // namespace

template <class Record>
Json toJson(const Record& record) {
    return encode(record);
}

template <class Record>
Result<Record> fromJson(const Json& value) {
    Record record{};
    if (auto status = decodeRecord(value, record); !status) return std::unexpected(status.error());
    return record;
}

template <class Record>
Result<Record> fromJsonStrict(const Json& value) {
    if (auto status = refuseUnknownRecordKeys<Record>(value); !status) return std::unexpected(status.error());
    return fromJson<Record>(value);
}

#define TIDORA_RECORD(record)                                \
    template Json toJson<record>(const record&);         \
    template Result<record> fromJson<record>(const Json&); \
    template Result<record> fromJsonStrict<record>(const Json&);

TIDORA_RECORD(CleanRule)
TIDORA_RECORD(ScanItem)
TIDORA_RECORD(ScanReport)
TIDORA_RECORD(CleanRequest)
TIDORA_RECORD(PlannedAction)
TIDORA_RECORD(CleanPlan)
TIDORA_RECORD(ActionResult)
TIDORA_RECORD(CleanResult)
TIDORA_RECORD(CleanHistoryEntry)
TIDORA_RECORD(DashboardStats)
TIDORA_RECORD(DashboardData)
TIDORA_RECORD(StartupItem)
TIDORA_RECORD(QuarantineJob)
TIDORA_RECORD(QuarantineInventory)
TIDORA_RECORD(AppDataInventoryItem)
TIDORA_RECORD(AppDataInventoryReport)
TIDORA_RECORD(AppDataCleanupRequest)
TIDORA_RECORD(AppDataCleanupAction)
TIDORA_RECORD(AppDataCleanupPlan)
TIDORA_RECORD(RunningOperation)
TIDORA_RECORD(OperationProgress)
TIDORA_RECORD(KeptItem)
TIDORA_RECORD(KeepEntry)
TIDORA_RECORD(CategoryMinimumAge)
TIDORA_RECORD(ScheduleSettings)
TIDORA_RECORD(ScheduledRunsSummary)
TIDORA_RECORD(StoredSettings)
TIDORA_RECORD(SettingsView)

#undef TIDORA_RECORD

}  // namespace tidora
