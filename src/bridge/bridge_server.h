#pragma once

// Carries HTTP between the page and a Bridge: a listening socket on
// 127.0.0.1 only, on a port the system picks, and a bounded pool of worker
// threads. Each connection is served by one worker, so the page's parallel
// calls (both analyses, the dashboard while a clean runs) run at once, up to
// the pool's size; further connections wait for a free worker.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bridge/bridge.h"
#include "common/error.h"

namespace tidora::bridge {

class BridgeServer {
public:
    explicit BridgeServer(std::size_t workers);
    ~BridgeServer();  // stop()
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Binds 127.0.0.1 on a free port chosen by the system; on Windows for
    // exclusive use, so no other process can bind the same port beside it.
    [[nodiscard]] Result<std::uint16_t> bindLoopback();

    // Starts answering through bridge on a thread of its own. The bridge
    // must outlive the server's stop().
    void serve(Bridge& bridge);

    // Stops accepting and waits until every call that was running has
    // answered. Idempotent.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tidora::bridge
