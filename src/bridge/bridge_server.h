#pragma once

// Carries HTTP between the page and a Bridge: a listening socket on
// 127.0.0.1 only, on a port the system picks.
//
// Any local process can open connections to that port, so no connection may
// hold what the page needs. One thread reads and writes every connection
// without blocking; a worker thread is given a request only once all of it
// has arrived, and gives back the answer's bytes for that thread to write.
// So idle, slow and half-sent connections cost a socket each and never a
// worker, and each has a deadline:
//   - kIdleTimeout between requests on a kept-alive connection;
//   - kRequestDeadline from a request's first byte to its last;
//   - kWriteDeadline for an answer to be taken by the client.
// At most kMaxConnections are open; a new one closes the connection that has
// waited longest for a request of its own. The workers run the page's calls
// in parallel (both analyses, the dashboard while a clean runs), up to their
// number; further complete requests wait for a free worker.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bridge/bridge.h"
#include "common/error.h"

namespace tidora::bridge {

inline constexpr std::chrono::seconds kIdleTimeout{5};
inline constexpr std::chrono::seconds kRequestDeadline{5};
inline constexpr std::chrono::seconds kWriteDeadline{10};
inline constexpr std::size_t kMaxConnections = 256;

class BridgeServer {
public:
    explicit BridgeServer(std::size_t workers);
    ~BridgeServer();  // stop()
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Binds 127.0.0.1 on a free port chosen by the system; on Windows for
    // exclusive use, so no other process can bind the same port beside it.
    [[nodiscard]] Result<std::uint16_t> bindLoopback();

    // Starts answering through bridge on threads of its own. The bridge
    // must outlive the server's stop().
    void serve(Bridge& bridge);

    // Whether complete requests are waiting because every worker is busy:
    // then the page's calls are late through no fault of the page's.
    [[nodiscard]] bool saturated() const;

    // Stops accepting and waits until every call that was running has
    // answered. Idempotent.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tidora::bridge
