#pragma once

// The page bridge: what the cleaner answers to the page on its loopback port.
//
// The page is served from memory and speaks to the service over HTTP on
// 127.0.0.1. Anything on this machine can reach that port (another user's
// program, a web page in any browser that guesses it), so the bridge trusts a
// request only by what a foreign caller cannot have:
//
//   - every request names Host 127.0.0.1:<port> (a page of another site that
//     rebinds its name to 127.0.0.1 still sends its own name);
//   - the window is opened on an address whose fragment carries a launch
//     nonce (128 random bits), which the page trades through POST /session
//     for the session secret (256 random bits). Other processes may read the
//     address (the browser's command line, its history), so the nonce is
//     worth nothing soon: it is single use, lives kNonceLifetime, and a newer
//     one replaces it; each trade makes a new secret and ends the one before,
//     so one page at a time holds the session;
//   - every POST /api/<Operation> carries that secret in X-Zenvora-Session,
//     compared in constant time, with Origin http://127.0.0.1:<port>,
//     Content-Type application/json and a body of at most 1 MiB.
//
// Anything else is refused with a 4xx status before any operation runs. No
// CORS header is ever sent, so no other origin can read an answer.
//
// Bridge decides; it does no networking of its own (bridge_server.h carries
// the requests), so every rule here is tested and fuzzed without sockets.
// All members are safe to call from several threads at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/page_assets.h"
#include "os/os.h"
#include "service/dispatcher.h"

namespace tidora::bridge {

inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
inline constexpr std::string_view kSessionHeader = "X-Zenvora-Session";
// The page trades its nonce as soon as it has loaded; a minute is ample even
// for a browser that starts slowly.
inline constexpr std::chrono::seconds kNonceLifetime{60};

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;
    std::string path;  // without the query
    std::vector<Header> headers;
    std::string body;
};

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    // Extra headers of this reply; the security headers below come on top.
    std::vector<Header> headers;
};

// The headers every answer carries, the page and its assets included.
std::span<const Header> securityHeaders();

// Who draws the window's caption buttons, told to the page at the session
// exchange (its wire name is "frame"): "native" when the host's window has
// its own, so that the page hides its own and exactly one set is visible.
enum class CaptionButtons { Page, Native };

class Bridge {
public:
    // port is the one the server is bound to; it is part of the only Host and
    // Origin accepted. dispatcher must outlive the bridge.
    Bridge(std::uint16_t port, PageAssetTable assets, const Dispatcher& dispatcher, const os::Random& random,
           const os::Clock& clock, CaptionButtons captionButtons);

    // A fresh launch nonce, valid for one session exchange within
    // kNonceLifetime; a nonce issued before and not yet traded is void.
    // Fails only when the random source does.
    [[nodiscard]] Result<std::string> issueNonce();

    // http://127.0.0.1:<port>/#nonce=<nonce>
    [[nodiscard]] std::string launchAddress(std::string_view nonce) const;

    [[nodiscard]] Reply handle(const Request& request);

    // When an authenticated call last arrived (the page's heartbeat among
    // them), for the host's "page gone" rule; the epoch when none has.
    [[nodiscard]] std::chrono::steady_clock::time_point lastContact() const;

    // How many operations were handed to the dispatcher (for tests: a refused
    // request must never reach one).
    [[nodiscard]] std::uint64_t dispatchedCount() const { return dispatched_.load(); }

private:
    Reply serveAsset(const Request& request) const;
    Reply exchangeSession(const Request& request);
    Reply callOperation(const Request& request, std::string_view operation);
    bool hostMatches(const Request& request) const;
    bool originMatches(const Request& request) const;

    const std::string host_;    // 127.0.0.1:<port>
    const std::string origin_;  // http://127.0.0.1:<port>
    const PageAssetTable assets_;
    const Dispatcher& dispatcher_;
    const os::Random& random_;
    const os::Clock& clock_;
    const CaptionButtons captionButtons_;

    struct WaitingNonce {
        std::string value;
        os::TimePoint expiry;
    };
    mutable std::mutex sessionMu_;  // guards the next two fields
    std::optional<WaitingNonce> nonce_;
    std::string secret_;  // empty until the first exchange

    std::atomic<std::int64_t> lastContact_{0};  // steady clock ticks
    std::atomic<std::uint64_t> dispatched_{0};
};

// Only http: and https: addresses with a host, without spaces or control
// characters, at most 2048 bytes: what the page may ask the host to open in
// the default browser. Everything else (file:, javascript:, a program path)
// could start a program or open a file.
[[nodiscard]] bool isWebAddress(std::string_view address);

// Equal content in time that depends on the lengths only.
[[nodiscard]] bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tidora::bridge
