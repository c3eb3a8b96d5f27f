#pragma once

// The window on Windows: a Chromium-family browser (Edge, then Chrome, then
// Chromium) started in app mode on the page's address, with a profile folder
// of its own so that it is a browser process of its own, kept in a job object
// so that it ends with the program. The window keeps the browser's native
// caption and buttons; the page is told so at the session exchange and hides
// its own.
//
// Without such a browser (window/browser_search.h finds one) the address
// opens in the default browser, and the session relies on the page's
// heartbeat. The browser may also be a program of the host system under
// Wine, such as Z:\usr\bin\chromium; "print" only writes the address to
// standard error, for someone to open by hand.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/os.h"
#include "os/win32/owned_handle.h"
#include "window/window_host.h"

namespace tidora::window::win32 {

class BrowserHost final : public WindowHost {
public:
    // browser: the program to start, "print", or none for the default
    // browser. profileFolder: where the browser keeps this window's profile
    // (created when missing). printAddress receives the address in print mode.
    BrowserHost(std::optional<std::string> browser, std::string profileFolder, const os::FileSystem& fs,
                std::function<void(std::string_view)> printAddress);
    ~BrowserHost() override;

    bridge::CaptionButtons captionButtons() const override { return bridge::CaptionButtons::Native; }
    Result<Watch> show(std::string_view address) override;
    bool waitClosed(std::chrono::milliseconds timeout) override;
    void minimise() override;
    void toggleMaximise() override;
    void bringForward() override;
    void close() override;
    Status openExternal(std::string_view address) override;
    void reportFatal(std::string_view text) override;

private:
    Result<Watch> launch(std::string_view browserPath, std::string_view address);
    // The visible top-level windows of the browser's processes.
    std::vector<HWND> browserWindows() const;

    const std::optional<std::string> browser_;
    const std::string profileFolder_;
    const os::FileSystem& fs_;
    const std::function<void(std::string_view)> printAddress_;
    mutable std::mutex mu_;  // guards the handles below
    os::win32::OwnedHandle job_;
    os::win32::OwnedHandle process_;
};

}  // namespace tidora::window::win32
