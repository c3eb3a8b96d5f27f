#include "bridge/bridge_server.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#endif
// Answers go out at once: with Nagle's algorithm a small answer written in
// two parts waits for the peer's delayed acknowledgement (tens of ms).
#define CPPHTTPLIB_TCP_NODELAY true
#include <httplib.h>

namespace tidora::bridge {
namespace {

// A connection left open by the browser is given up after this long without
// a request, so idle connections do not hold workers.
constexpr time_t kKeepAliveSeconds = 5;
// Reading a request and writing an answer; an operation's own run time is
// not limited (a clean may take minutes).
constexpr time_t kTransferSeconds = 30;

// Binds for exclusive use on Windows. The library's default sets
// SO_REUSEADDR first, which on Windows lets another socket bind the same
// port and take over the page's calls; SO_EXCLUSIVEADDRUSE is refused once
// SO_REUSEADDR is set, so only the exclusive option is set. Elsewhere no
// option is needed: a port chosen by the system is free.
void loopbackSocketOptions([[maybe_unused]] socket_t sock) {
#ifdef _WIN32
    BOOL yes = TRUE;
    ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#endif
}

Request toBridgeRequest(const httplib::Request& in) {
    Request out;
    out.method = in.method;
    out.path = in.path;
    out.headers.reserve(in.headers.size());
    for (const auto& [name, value] : in.headers) {
        // The library records the peer's address as headers of its own;
        // they are not the page's.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        out.headers.push_back(Header{name, value});
    }
    out.body = in.body;
    return out;
}

}  // namespace

struct BridgeServer::State {
    explicit State(std::size_t workers) {
        server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
        server.set_socket_options(loopbackSocketOptions);
        server.set_keep_alive_timeout(kKeepAliveSeconds);
        server.set_read_timeout(kTransferSeconds, 0);
        server.set_write_timeout(kTransferSeconds, 0);
        server.set_payload_max_length(kMaxBodyBytes);
        httplib::Headers headers;
        for (const Header& header : securityHeaders()) headers.emplace(header.name, header.value);
        server.set_default_headers(std::move(headers));
        // Answers the library makes itself (a body over the limit, a request
        // it cannot parse) carry a short text, never a page of its own.
        server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.body.empty()) {
                response.set_content("{\"error\":\"istek okunamadı\"}", "application/json; charset=utf-8");
            }
        });
    }

    httplib::Server server;
    std::thread listener;
    std::once_flag stopped;
    std::atomic<bool> finished{false};
};

BridgeServer::BridgeServer(std::size_t workers) : state_(std::make_unique<State>(workers)) {}

BridgeServer::~BridgeServer() { stop(); }

Result<std::uint16_t> BridgeServer::bindLoopback() {
    const int port = state_->server.bind_to_any_port("127.0.0.1");
    if (port <= 0 || port > 65535) return fail("yerel sunucu 127.0.0.1 üzerinde bir bağlantı noktası açamadı");
    return static_cast<std::uint16_t>(port);
}

void BridgeServer::serve(Bridge& bridge) {
    // Every path and method goes to the bridge, which decides alone. (A
    // pre-routing handler would run before the body has been read.)
    const auto answer = [&bridge](const httplib::Request& request, httplib::Response& response) {
        Reply reply = bridge.handle(toBridgeRequest(request));
        response.status = reply.status;
        for (const Header& header : reply.headers) response.set_header(header.name, header.value);
        response.set_content(std::move(reply.body), reply.contentType);
    };
    const std::string anyPath = ".*";
    state_->server.Get(anyPath, answer);
    state_->server.Post(anyPath, answer);
    state_->server.Put(anyPath, answer);
    state_->server.Patch(anyPath, answer);
    state_->server.Delete(anyPath, answer);
    state_->server.Options(anyPath, answer);
    state_->listener = std::thread([this] {
        // The result only repeats what stop() or a broken socket did.
        (void)state_->server.listen_after_bind();
        state_->finished = true;
    });
    // stop() only reaches a server that is already listening; wait for that,
    // so a stop right after serve cannot be lost.
    while (!state_->server.is_running() && !state_->finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BridgeServer::stop() {
    std::call_once(state_->stopped, [this] {
        if (state_->listener.joinable()) {
            state_->server.stop();
            // Joins the pool too: every running call has answered by now.
            state_->listener.join();
        }
    });
}

}  // namespace tidora::bridge
