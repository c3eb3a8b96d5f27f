#include "window/win32/single_instance.h"

#include <windows.h>

namespace tidora::window::win32 {
namespace {

using os::win32::OwnedHandle;

// Local\: the objects of the current logon session, so another user's
// session runs an instance of its own.
constexpr const wchar_t* kMutexName = LR"(Local\ZenvoraTidora.Instance)";
constexpr const wchar_t* kActivateName = LR"(Local\ZenvoraTidora.Activate)";

}  // namespace

std::unique_ptr<InstanceClaim> InstanceClaim::claim() {
    OwnedHandle mutex(::CreateMutexW(/*lpMutexAttributes=*/nullptr, /*bInitialOwner=*/FALSE, kMutexName));
    const DWORD created = ::GetLastError();
    // An auto-reset event: each request wakes the listener once.
    OwnedHandle activate(::CreateEventW(/*lpEventAttributes=*/nullptr, /*bManualReset=*/FALSE,
                                        /*bInitialState=*/FALSE, kActivateName));
    if (mutex && created == ERROR_ALREADY_EXISTS) {
        if (activate) {
            // The first instance brings its window forward; the foreground
            // right is the user's, who just started us, so hand it over.
            ::AllowSetForegroundWindow(ASFW_ANY);
            ::SetEvent(activate.get());
        }
        return nullptr;
    }
    // Without the objects (a system out of handles) the program still runs;
    // it only cannot stop a second one.
    return std::unique_ptr<InstanceClaim>(new InstanceClaim(std::move(mutex), std::move(activate)));
}

InstanceClaim::InstanceClaim(OwnedHandle mutex, OwnedHandle activate)
    : mutex_(std::move(mutex)),
      activate_(std::move(activate)),
      stop_(::CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE, /*lpName=*/nullptr)) {}

InstanceClaim::~InstanceClaim() {
    if (listener_.joinable()) {
        ::SetEvent(stop_.get());
        listener_.join();
    }
}

void InstanceClaim::listen(std::function<void()> onActivate) {
    if (!activate_ || !stop_ || listener_.joinable()) return;
    listener_ = std::thread([this, onActivate = std::move(onActivate)] {
        const HANDLE waitFor[] = {stop_.get(), activate_.get()};  // borrowed
        while (::WaitForMultipleObjects(2, waitFor, /*bWaitAll=*/FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            onActivate();
        }
    });
}

}  // namespace tidora::window::win32
