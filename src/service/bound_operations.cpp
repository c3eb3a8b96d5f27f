#include "service/bound_operations.h"

namespace tidora {

void registerOperations(Dispatcher& dispatcher, App& app) {
    dispatcher.bind<std::vector<std::string>>("Analyze",
                                              [&app](std::vector<std::string> keys) { return app.Analyze(keys); });
    dispatcher.bind<>("BeginAnalysis", [&app] { app.BeginAnalysis(); });
    dispatcher.bind<>("CancelAnalysis", [&app] { app.CancelAnalysis(); });
    dispatcher.bind<>("GetOperationProgress", [&app] { return app.GetOperationProgress(); });
    dispatcher.bind<>("CancelClean", [&app] { app.CancelClean(); });
    dispatcher.bind<>("AnalyzeAppDataInventory", [&app] { return app.AnalyzeAppDataInventory(); });
    dispatcher.bind<AppDataCleanupRequest>("PlanAppDataCleanup",
                                           [&app](AppDataCleanupRequest request) { return app.PlanAppDataCleanup(request); });
    dispatcher.bind<AppDataCleanupRequest>("CleanAppData",
                                           [&app](AppDataCleanupRequest request) { return app.CleanAppData(request); });
    dispatcher.bind<CleanRequest>("PlanClean", [&app](CleanRequest request) { return app.PlanClean(request); });
    dispatcher.bind<CleanRequest>("Clean", [&app](CleanRequest request) { return app.Clean(request); });
    dispatcher.bind<std::int64_t>("GetCleanHistory", [&app](std::int64_t limit) { return app.GetCleanHistory(limit); });
    dispatcher.bind<>("GetDashboard", [&app] { return app.GetDashboard(); });
    dispatcher.bind<>("GetStartupItems", [&app] { return app.GetStartupItems(); });
    dispatcher.bind<>("ClearCleanHistory", [&app] { return app.ClearCleanHistory(); });
    dispatcher.bind<>("GetQuarantineJobs", [&app] { return app.GetQuarantineJobs(); });
    dispatcher.bind<std::string>("RestoreQuarantine", [&app](std::string id) { return app.RestoreQuarantine(id); });
    dispatcher.bind<std::string>("PurgeQuarantine", [&app](std::string id) { return app.PurgeQuarantine(id); });
    dispatcher.bind<std::string>("PurgeUnreadableQuarantine",
                                 [&app](std::string id) { return app.PurgeUnreadableQuarantine(id); });
    dispatcher.bind<>("GetSettings", [&app] { return app.GetSettings(); });
    dispatcher.bind<KeepEntry>("AddKeepEntry", [&app](KeepEntry entry) { return app.AddKeepEntry(entry); });
    dispatcher.bind<KeepEntry>("RemoveKeepEntry", [&app](KeepEntry entry) { return app.RemoveKeepEntry(entry); });
    dispatcher.bind<std::int64_t>("SetQuarantineRetention",
                                  [&app](std::int64_t days) { return app.SetQuarantineRetention(days); });
    dispatcher.bind<>("MarkRetentionNoticeShown", [&app] { return app.MarkRetentionNoticeShown(); });
    dispatcher.bind<std::int64_t>("SetQuarantineLowSpace",
                                  [&app](std::int64_t gigabytes) { return app.SetQuarantineLowSpace(gigabytes); });
    dispatcher.bind<CategoryMinimumAge>("SetCategoryMinimumAge",
                                        [&app](CategoryMinimumAge entry) { return app.SetCategoryMinimumAge(entry); });
    dispatcher.bind<ScheduleSettings>("SetSchedule",
                                      [&app](ScheduleSettings schedule) { return app.SetSchedule(schedule); });
}

}  // namespace tidora
