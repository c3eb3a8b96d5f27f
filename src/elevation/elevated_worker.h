#pragma once

// The elevated worker: the second instance of the cleaner, started by the
// first through the elevation prompt. It serves only a pipe served by the
// same program file run by the same user, proves itself with the token, takes
// one request, checks it again on its own side, runs it and sends the result.
// It never reports through anything but the pipe and its exit code.

#include <string_view>
#include <vector>

#include "common/error.h"
#include "elevation/elevated_pipe.h"
#include "os/installed_software.h"
#include "os/os.h"
#include "os/pipes.h"
#include "records/records.h"

namespace tidora {

// Exit codes of the worker.
inline constexpr int kWorkerCleaned = 0;
inline constexpr int kWorkerCleanFailed = 1;
inline constexpr int kWorkerRefused = 2;
inline constexpr int kWorkerResultNotSent = 3;

// Runs the worker for the pipe name and token of its command line; gives the
// process's exit code. The process list serves the owner test right before
// each rule (executeClean); without one a rule with owners is left alone.
int runElevatedPipe(const os::Os& os, const os::Pipes& pipes, std::string_view pipeName, std::string_view token,
                    const ElevationLimits& limits = {}, const os::RunningProcesses* processes = nullptr);

// The worker runs administrator work only, never mixed with normal work,
// only with the user's consent and never into the user-writable quarantine.
Status validateElevatedCleanRequest(const std::vector<CleanRule>& rules, const CleanRequest& request);

// Sends a result message that carries only the error; gives the exit code
// (kWorkerRefused, or kWorkerResultNotSent when sending failed).
int writeElevatedFailure(os::PipeConnection& connection, const Error& error);

}  // namespace tidora
