#pragma once

#include <functional>
#include <memory>
#include <string>

#include "package/package_records.h"

namespace tidora::installer {

// Built once at start; the window owns it and the install task works on a
// copy taken when installing starts.
struct InstallContext {
    std::string exePath;
    std::shared_ptr<const std::string> packageBytes;  // the verified package
    package::Manifest manifest;
    std::string installDir;  // exactly as entered, not cleaned
    bool autoStart = false;
};

// Install stages as the window shows them.
enum InstallStage { kStagePreparation = 0, kStageFiles = 1, kStageShortcuts = 2, kStageDone = 3 };

// How the install task talks to the window. Every call may come from the
// task's own thread; a task ends with exactly one failed, completed or
// closeWindow call.
class InstallReporter {
public:
    virtual ~InstallReporter() = default;
    virtual void progress(int stage, int percent, const std::string& status) = 0;
    virtual void failed(const std::string& status, const std::string& detail) = 0;
    virtual void completed(const std::string& detail) = 0;
    // An elevated copy took over: the window closes.
    virtual void closeWindow() = 0;
};

// The install task: run once on its own thread with a copy of the context.
using InstallTask = std::function<void(InstallContext context, InstallReporter& reporter)>;

}  // namespace tidora::installer
