#pragma once

// The interactive mode: App, the page bridge and the window, from start to
// end.
//
// Order: the startup hook runs before the bridge answers anything; the window
// is shown on a fresh launch address; the session then lasts until the
// window closes, the page calls Quit, or (when the host cannot see its
// window) the page has sent nothing for kPageGoneAfter while the bridge had
// a worker free for it. At the end a running
// analysis is cancelled, the window closed, every running call answered and
// then the shutdown hook closes the database.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "appdata/appdata_inventory.h"
#include "bridge/page_assets.h"
#include "os/os.h"
#include "service/dispatcher.h"
#include "service/mode_dispatch.h"
#include "window/window_host.h"

namespace tidora::window {

inline constexpr std::chrono::seconds kPageGoneAfter{60};
// Worker threads of the bridge: enough for the page's parallel calls (two
// analyses, a clean, the progress polls, reloads). Connections waiting for a
// request hold none.
inline constexpr std::size_t kBridgeWorkers = 12;

// What reaches the session from outside its loop: the page's Quit and a
// second start of the program asking for the window.
class SessionSignals {
public:
    void requestQuit();
    void requestActivation();
    // Asks for the window and waits up to limit until the session has shown
    // it; true when it has. A session that is stuck, or gone, never answers.
    bool requestActivationAndWait(std::chrono::milliseconds limit);

    struct Pending {
        bool quit = false;
        bool activate = false;
    };
    // Waits up to timeout for a signal; returns and clears what is pending.
    Pending wait(std::chrono::milliseconds timeout);
    // The session has shown the window for the activation wait() handed it.
    void activationShown();

private:
    std::mutex mu_;
    std::condition_variable changed_;
    Pending pending_;
    // Activations asked for, handed to the session, and shown: each count
    // covers all the requests before it.
    std::uint64_t activationsAsked_ = 0;
    std::uint64_t activationsTaken_ = 0;
    std::uint64_t activationsShown_ = 0;
};

// The window operations the page may call, beside App's: WindowMinimise,
// WindowToggleMaximise, Quit, BrowserOpenURL (http: and https: only) and
// Heartbeat.
void registerWindowOperations(Dispatcher& dispatcher, WindowHost& host, SessionSignals& signals);

struct SessionOptions {
    bridge::PageAssetTable assets;
    std::chrono::seconds pageGoneAfter = kPageGoneAfter;
    AppServices services;  // for App
};

// Runs the interactive mode; returns the exit code (0, also after a failure,
// which is written as one "Error: " line and shown by the host).
int runWindowSession(os::Os& os, const ProcessStreams& streams, WindowHost& host, SessionSignals& signals,
                     const SessionOptions& options);

}  // namespace tidora::window
