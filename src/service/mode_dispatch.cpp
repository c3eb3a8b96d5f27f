#include "service/mode_dispatch.h"

#include "service/app_service.h"
#include "service/bound_operations.h"

namespace tidora {
namespace {

// Until the elevated worker exists, a request to become one is refused
// with an exit code the caller can tell from success.
constexpr int kWorkerUnavailableExitCode = 2;

}  // namespace

LaunchMode selectLaunchMode(const std::vector<std::string>& args) {
    if (args.size() >= 3 && args[0] == "--elevated-pipe") return LaunchMode::ElevatedWorker;
    if (!args.empty() && args[0] == "--stdio") return LaunchMode::LineMode;
    return LaunchMode::Interactive;
}

int runCleaner(const std::vector<std::string>& args, os::Os& os, const ProcessStreams& streams,
               const WindowMode& windowMode, std::optional<AppDataRoles> appData) {
    switch (selectLaunchMode(args)) {
        case LaunchMode::ElevatedWorker:
            streams.writeError("Error: yönetici işçisi bu sürümde yok");
            return kWorkerUnavailableExitCode;
        case LaunchMode::Interactive:
            if (windowMode) return windowMode();
            // No window host in this build; the framework's failure
            // convention applies: one line, exit code 0.
            streams.writeError("Error: pencere bu sürümde açılamıyor; satır kipi için --stdio ile başlatın");
            return 0;
        case LaunchMode::LineMode:
            break;
    }
    const Logger log(os, streams.writeError);
    App app(os, log, appData);
    Dispatcher dispatcher;
    registerOperations(dispatcher, app);
    app.startup();
    runLineMode(dispatcher, streams.readInput, streams.writeOutput);
    app.shutdown();
    return 0;
}

}  // namespace tidora
