#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/error.h"

// Starting a program through the elevation prompt and keeping its process.
namespace tidora::os {

// A started process, held open until this object goes.
class LaunchedProcess {
public:
    virtual ~LaunchedProcess() = default;
    virtual std::uint32_t processId() const = 0;
    // WaitForSingleObject's own answer (0 ended, 258 still running when the
    // limit passed), or the error of a wait that failed.
    virtual Result<std::uint32_t> wait(std::chrono::milliseconds limit) = 0;
};

class ElevatedLauncher {
public:
    virtual ~ElevatedLauncher() = default;
    // The shell's "runas" verb, hidden, with a ready-made parameter text.
    // Gives the process, or null when the shell started it without handing
    // one back. Errors are the system's own (declining the prompt gives the
    // cancellation error), or "ShellExecuteEx başarısız oldu" when the system
    // gave no error code.
    virtual Result<std::unique_ptr<LaunchedProcess>> launchElevated(std::string_view executable,
                                                                    std::string_view parameters) const = 0;
};

}  // namespace tidora::os
