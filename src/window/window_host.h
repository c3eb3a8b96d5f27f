#pragma once

// The window around the page. The service never sees it: the session loop
// (window_session.h) shows the page's address through a host and asks it for
// the window operations the page may call. Windows has a browser-window host
// (win32/browser_host.h); a host built on an embedded web view would
// implement the same interface. Tests use a fake.
//
// Every member may be called from any thread.

#include <chrono>
#include <string_view>

#include "bridge/bridge.h"
#include "common/error.h"

namespace tidora::window {

// How the host learns that the person is done with the page.
enum class Watch {
    // The host sees its window close (waitClosed answers).
    Window,
    // The host cannot see the window (a browser it did not start, or one whose
    // process cannot be waited on): the page's heartbeat tells that it is
    // still there.
    Heartbeat,
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // How the page must draw its title area in this host's window.
    [[nodiscard]] virtual bridge::CaptionButtons captionButtons() const = 0;

    // Shows the page at address. Fails when nothing could show it.
    [[nodiscard]] virtual Result<Watch> show(std::string_view address) = 0;

    // Waits up to timeout; true once the window has closed. Only meaningful
    // after show answered Watch::Window.
    [[nodiscard]] virtual bool waitClosed(std::chrono::milliseconds timeout) = 0;

    virtual void minimise() = 0;
    virtual void toggleMaximise() = 0;
    // Brings the window to the front (a second start of the program asks).
    virtual void bringForward() = 0;
    // Ends the window; the program is about to end.
    virtual void close() = 0;

    // Opens a web address (already checked by bridge::isWebAddress) in the
    // user's default browser.
    [[nodiscard]] virtual Status openExternal(std::string_view address) = 0;

    // Tells the person that the program cannot go on. A window program's
    // standard error is read by no one.
    virtual void reportFatal(std::string_view text) = 0;
};

}  // namespace tidora::window
