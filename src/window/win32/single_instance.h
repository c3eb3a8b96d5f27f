#pragma once

// One interactive instance per user session. Two instances would share one
// history database and one quarantine, and two windows would show the same
// service twice; so a second start asks the first to bring its window
// forward and ends (window/instance_activation.h), or, when no window comes,
// tells the user so.

#include <functional>
#include <memory>
#include <thread>

#include "os/os.h"
#include "os/pipes.h"
#include "os/task_scheduler.h"
#include "os/win32/owned_handle.h"
#include "window/instance_activation.h"

namespace tidora::window::win32 {

class InstanceClaim {
public:
    // Claims the session's instance and opens its activation pipe at once,
    // so that a start right after this one finds it. Null when another
    // process holds the claim.
    static std::unique_ptr<InstanceClaim> claim(const os::Pipes& pipes);
    // For a start that found the claim held: asks the running instance for
    // its window (at most kActivationAnswerLimit).
    static ActivationAnswer askRunningInstance(const os::Pipes& pipes, const os::Processes& processes);
    ~InstanceClaim();  // stops serving, releases the claim

    // Serves later starts on a thread of the claim's: showWindow brings the
    // window forward and tells whether it did. Call once.
    void listen(std::function<bool()> showWindow);

private:
    InstanceClaim(os::win32::OwnedHandle mutex, std::unique_ptr<os::PipeListener> activation);

    os::win32::OwnedHandle mutex_;
    std::unique_ptr<os::PipeListener> activation_;
    std::thread listener_;
};

// The window is open while some process of this session holds the claim's
// mutex: the scheduled clean asks this before it starts.
class ClaimedWindowPresence final : public os::WindowPresence {
public:
    bool windowOpen() const override;
};

}  // namespace tidora::window::win32
