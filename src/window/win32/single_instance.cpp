#include "window/win32/single_instance.h"

#include <windows.h>

namespace tidora::window::win32 {
namespace {

using os::win32::OwnedHandle;

// Local\: the objects of the current logon session, so another user's
// session runs an instance of its own.
constexpr const wchar_t* kMutexName = LR"(Local\ZenvoraTidora.Instance)";

}  // namespace

std::unique_ptr<InstanceClaim> InstanceClaim::claim(const os::Pipes& pipes) {
    OwnedHandle mutex(::CreateMutexW(/*lpMutexAttributes=*/nullptr, /*bInitialOwner=*/FALSE, kMutexName));
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
    // Without the mutex (a system out of handles) or the pipe (its name
    // taken) the program still runs; it only cannot stop, or answer, a
    // second start.
    auto activation = listenForActivation(pipes);
    return std::unique_ptr<InstanceClaim>(
        new InstanceClaim(std::move(mutex), activation ? std::move(*activation) : nullptr));
}

ActivationAnswer InstanceClaim::askRunningInstance(const os::Pipes& pipes, const os::Processes& processes) {
    const auto name = activationPipeName(pipes);
    if (!name) return ActivationAnswer::NoAnswer;
    // The foreground right is the user's, who just started us. It goes to
    // the running instance before the request, because that instance calls
    // SetForegroundWindow as soon as it acts on it; granting it after the
    // answer would come too late. Only a process that runs this program as
    // this user gets it, never whoever holds a name (no ASFW_ANY).
    return askForActivation(pipes, processes, *name,
                            [](std::uint32_t processId) { ::AllowSetForegroundWindow(processId); });
}

InstanceClaim::InstanceClaim(OwnedHandle mutex, std::unique_ptr<os::PipeListener> activation)
    : mutex_(std::move(mutex)), activation_(std::move(activation)) {}

InstanceClaim::~InstanceClaim() {
    if (activation_) activation_->close();  // the pending accept fails, and the thread ends
    if (listener_.joinable()) listener_.join();
}

void InstanceClaim::listen(std::function<bool()> showWindow) {
    if (!activation_ || listener_.joinable()) return;
    listener_ = std::thread(
        [listener = activation_.get(), showWindow = std::move(showWindow)] { serveActivations(*listener, showWindow); });
}

bool ClaimedWindowPresence::windowOpen() const {
    os::win32::OwnedHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, kMutexName));
    // A mutex this user may not open is still there, held by someone.
    return static_cast<bool>(mutex) || ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace tidora::window::win32
