#pragma once

// One interactive instance per user session. Two instances would share one
// history database and one quarantine, and two windows would show the same
// service twice; so a second start asks the first to bring its window
// forward and ends.

#include <functional>
#include <memory>
#include <thread>

#include "os/win32/owned_handle.h"

namespace tidora::window::win32 {

class InstanceClaim {
public:
    // Claims the session's instance. When another instance holds it, asks
    // that one to come forward and answers null.
    static std::unique_ptr<InstanceClaim> claim();
    ~InstanceClaim();  // stops listening, releases the claim

    // Calls onActivate (on a thread of the claim's) each time a later start
    // asks for the window. Call once.
    void listen(std::function<void()> onActivate);

private:
    InstanceClaim(os::win32::OwnedHandle mutex, os::win32::OwnedHandle activate);

    os::win32::OwnedHandle mutex_;
    os::win32::OwnedHandle activate_;
    os::win32::OwnedHandle stop_;
    std::thread listener_;
};

}  // namespace tidora::window::win32
