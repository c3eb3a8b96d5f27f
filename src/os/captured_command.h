#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancellation.h"

namespace tidora::os {

// How a captured run ended. Standard output and standard error are kept
// apart; each keeps at most its limit, and what comes past it is read and
// thrown away, so a talkative child neither blocks on a full pipe nor fills
// this process's memory.
struct CapturedRun {
    bool started = false;
    std::string startError;  // the system's reason when it did not start
    bool cancelled = false;  // ended because the token was cancelled
    bool timedOut = false;   // ended because the time limit passed
    std::uint32_t exitCode = 0;
    std::string standardOutput;
    bool outputOverLimit = false;  // more output came than standardOutput holds
    std::string standardError;
};

struct CaptureLimits {
    std::chrono::milliseconds timeout{0};
    std::size_t maxOutputBytes = 0;
    std::size_t maxErrorBytes = 0;
};

class CommandCapture {
public:
    virtual ~CommandCapture() = default;
    // Runs an absolute executable hidden (CREATE_NO_WINDOW), each argument
    // passed as one argument and standard input empty. The child and all it
    // started are ended as soon as the token is cancelled or the time limit
    // passes; either is reported, the cancellation first.
    virtual CapturedRun runCaptured(std::string_view executable, const std::vector<std::string>& arguments,
                                    const CancellationToken& token, const CaptureLimits& limits) const = 0;
};

}  // namespace tidora::os
