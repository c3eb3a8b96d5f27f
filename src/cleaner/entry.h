#pragma once

#include <string>
#include <vector>

#include "cleaner/line_mode.h"
#include "os/os.h"

namespace tidora {

enum class LaunchMode { Interactive, ElevatedWorker, LineMode };

// args are the arguments after the program path.
LaunchMode selectLaunchMode(const std::vector<std::string>& args);

struct ProcessStreams {
    LineReader readInput;
    LineWriter writeOutput;
    LineWriter writeError;
};

// The cleaner's process entry; returns the exit code.
int runCleaner(const std::vector<std::string>& args, os::Os& os, const ProcessStreams& streams);

}  // namespace tidora
