#include "window/window_session.h"

#include <algorithm>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_server.h"
#include "service/app_service.h"
#include "service/bound_operations.h"
#include "service/logger.h"

namespace tidora::window {
namespace {

// A page that never arrives (a default browser that could not start, an
// address printed for someone to open) is waited for this long before the
// program gives up.
constexpr std::chrono::minutes kPageNeverCameAfter{3};
constexpr std::chrono::milliseconds kPollInterval{250};

}  // namespace

void SessionSignals::requestQuit() {
    {
        const std::lock_guard lock(mu_);
        pending_.quit = true;
    }
    changed_.notify_all();
}

void SessionSignals::requestActivation() { (void)requestActivationAndWait(std::chrono::milliseconds(0)); }

bool SessionSignals::requestActivationAndWait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    const std::uint64_t ticket = ++activationsAsked_;
    pending_.activate = true;
    changed_.notify_all();
    return changed_.wait_for(lock, limit, [&] { return activationsShown_ >= ticket; });
}

SessionSignals::Pending SessionSignals::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, timeout, [this] { return pending_.quit || pending_.activate; });
    if (pending_.activate) activationsTaken_ = activationsAsked_;
    return std::exchange(pending_, Pending{});
}

void SessionSignals::activationShown() {
    {
        const std::lock_guard lock(mu_);
        activationsShown_ = activationsTaken_;
    }
    changed_.notify_all();
}

void registerWindowOperations(Dispatcher& dispatcher, WindowHost& host, SessionSignals& signals) {
    dispatcher.bind<>("WindowMinimise", [&host] { host.minimise(); });
    dispatcher.bind<>("WindowToggleMaximise", [&host] { host.toggleMaximise(); });
    dispatcher.bind<>("Quit", [&signals] { signals.requestQuit(); });
    // The bridge notes the contact of every call; this one does nothing else.
    dispatcher.bind<>("Heartbeat", [] {});
    dispatcher.bind<std::string>("BrowserOpenURL", [&host](std::string address) -> Status {
        if (!bridge::isWebAddress(address)) return fail("yalnızca geçerli bir http ya da https adresi açılabilir");
        return host.openExternal(address);
    });
}

int runWindowSession(os::Os& os, const ProcessStreams& streams, WindowHost& host, SessionSignals& signals,
                     const SessionOptions& options) {
    const Logger log(os, streams.writeError);
    App app(os, log, options.services);
    Dispatcher dispatcher;
    registerOperations(dispatcher, app);
    registerWindowOperations(dispatcher, host, signals);

    const auto fatal = [&](const std::string& text) {
        streams.writeError("Error: " + text);
        host.reportFatal(text);
    };

    app.startup();
    bridge::BridgeServer server(kBridgeWorkers);
    const auto port = server.bindLoopback();
    if (!port) {
        fatal(port.error().text());
        app.shutdown();
        return 0;
    }
    bridge::Bridge bridge(*port, options.assets, dispatcher, os, os, host.captionButtons());
    server.serve(bridge);

    const auto showFresh = [&]() -> Result<Watch> {
        const auto nonce = bridge.issueNonce();
        if (!nonce) return failWrapped("pencere adresi hazırlanamadı", nonce.error());
        return host.show(bridge.launchAddress(*nonce));
    };
    const auto watch = showFresh();
    if (!watch) {
        fatal(watch.error().text());
        server.stop();
        app.shutdown();
        return 0;
    }

    const auto shownAt = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point saturatedAt{};
    for (;;) {
        const auto pending = signals.wait(*watch == Watch::Window ? std::chrono::milliseconds(0) : kPollInterval);
        if (pending.quit) break;
        if (pending.activate) {
            if (*watch == Watch::Window) {
                host.bringForward();
                signals.activationShown();
            } else if (const auto again = showFresh(); !again) {
                log.print("could not show the page again: " + again.error().text());
            } else {
                signals.activationShown();
            }
        }
        if (*watch == Watch::Window) {
            if (host.waitClosed(kPollInterval)) break;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        // While every worker is busy the page's heartbeat waits in line:
        // a silence of the server's making is no sign the page is gone.
        if (server.saturated()) saturatedAt = now;
        const auto lastContact = std::max(bridge.lastContact(), saturatedAt);
        const bool seen = lastContact > shownAt;
        if (seen ? now - lastContact > options.pageGoneAfter : now - shownAt > kPageNeverCameAfter) break;
    }

    app.CancelAnalysis();
    host.close();
    server.stop();
    app.shutdown();
    return 0;
}

}  // namespace tidora::window
