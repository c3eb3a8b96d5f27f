#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appdata/appdata_inventory.h"
#include "os/os.h"
#include "service/line_mode.h"

namespace tidora {

enum class LaunchMode { Interactive, ElevatedWorker, LineMode };

// args are the arguments after the program path.
LaunchMode selectLaunchMode(const std::vector<std::string>& args);

struct ProcessStreams {
    LineReader readInput;
    LineWriter writeOutput;
    LineWriter writeError;
};

// The interactive mode, supplied by the program that has a window host
// (window/window_session.h); returns the exit code.
using WindowMode = std::function<int()>;

// The cleaner's process entry; returns the exit code. Without a window mode
// the interactive start ends with the "Error: " line and exit code 0.
// Without AppData roles the line mode refuses the AppData inventory.
int runCleaner(const std::vector<std::string>& args, os::Os& os, const ProcessStreams& streams,
               const WindowMode& windowMode = {}, std::optional<AppDataRoles> appData = std::nullopt);

}  // namespace tidora
