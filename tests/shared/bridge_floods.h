#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/bridge_server.h"
#include "common/json.h"

// Connections from this machine that never finish a request must not keep
// the page waiting. Shared by the native tests and the Wine tests, where the
// sockets are Windows' own.
namespace tidora::testing {

#ifdef _WIN32
using TestSocket = SOCKET;
inline constexpr TestSocket kNoTestSocket = INVALID_SOCKET;
inline void closeTestSocket(TestSocket sock) { ::closesocket(sock); }
inline constexpr int kTestSendFlags = 0;
#else
using TestSocket = int;
inline constexpr TestSocket kNoTestSocket = -1;
inline void closeTestSocket(TestSocket sock) { ::close(sock); }
inline constexpr int kTestSendFlags = MSG_NOSIGNAL;
#endif

// A plain blocking TCP connection to the server, to send it exactly the
// bytes a test chooses.
class TestConnection {
public:
    explicit TestConnection(std::uint16_t port) : sock_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (sock_ != kNoTestSocket &&
            ::connect(sock_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            closeTestSocket(sock_);
            sock_ = kNoTestSocket;
        }
    }
    ~TestConnection() {
        if (sock_ != kNoTestSocket) closeTestSocket(sock_);
    }
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    bool connected() const { return sock_ != kNoTestSocket; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(sock_, bytes.data(), static_cast<int>(bytes.size()), kTestSendFlags);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // What the server sends until it closes the connection, or until limit.
    std::string readUntilClosed(std::chrono::milliseconds limit) {
        std::string received;
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return received;
#ifdef _WIN32
            const DWORD timeout = static_cast<DWORD>(left.count());
#else
            const timeval timeout{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>(left.count() % 1000 * 1000)};
#endif
            ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
            char buffer[4096];
            const auto got = ::recv(sock_, buffer, static_cast<int>(sizeof buffer), 0);
            if (got <= 0) return received;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    TestSocket sock_ = kNoTestSocket;
};

// The body of an answer read up to the server's close.
inline std::string answerBody(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

inline std::string pageRequest(std::uint16_t port, std::string_view path, std::string_view body,
                               std::string_view secret) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                          "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (!secret.empty()) request += std::string(bridge::kSessionHeader) + ": " + std::string(secret) + "\r\n";
    return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct FloodResult {
    std::chrono::milliseconds slowestCall{0};
    int callsAnswered = 0;
    int incompleteRequestsRefused = 0;  // answered 408 and closed
};

// Opens more idle connections than the server keeps, connections that send a
// request a byte at a time, and requests whose body never comes; then, while
// they stay, times the page's calls on new connections, one a second.
inline FloodResult floodAndCall(const os::Random& random, const os::Clock& clock, std::size_t workers) {
    using namespace std::chrono_literals;
    constexpr std::size_t kIdle = bridge::kMaxConnections + 44;
    constexpr std::size_t kSlow = 14;
    constexpr std::size_t kShortBodies = 14;
    constexpr int kCalls = 7;

    Dispatcher dispatcher;
    dispatcher.bind<std::string>("Echo", [](std::string text) { return Json(text); });
    bridge::BridgeServer server(workers);
    const auto port = server.bindLoopback();
    EXPECT_TRUE(port) << port.error().text();
    if (!port) return {};
    bridge::Bridge bridge(*port, {}, dispatcher, random, clock, bridge::CaptionButtons::Page);
    server.serve(bridge);

    TestConnection session(*port);
    EXPECT_TRUE(session.send(pageRequest(*port, "/session", R"({"nonce":")" + bridge.issueNonce().value() + "\"}", "")));
    const auto exchanged = parseJson(answerBody(session.readUntilClosed(10s)));
    EXPECT_TRUE(exchanged && exchanged->contains("secret"));
    if (!exchanged || !exchanged->contains("secret")) return {};
    const std::string secret = (*exchanged)["secret"].get<std::string>();

    std::vector<std::unique_ptr<TestConnection>> idle, slow, shortBodies;
    for (std::size_t i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<TestConnection>(*port));
    const std::string call = pageRequest(*port, "/api/Echo", R"(["hallo"])", secret);
    for (std::size_t i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<TestConnection>(*port));
        (void)slow.back()->send("P");
    }
    for (std::size_t i = 0; i < kShortBodies; ++i) {
        shortBodies.push_back(std::make_unique<TestConnection>(*port));
        const std::string head = call.substr(0, call.find("Content-Length: "));
        (void)shortBodies.back()->send(head + "Content-Length: 1000\r\n\r\n[\"x");
    }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        for (std::size_t at = 1; dripping && at < call.size(); ++at) {
            for (auto& connection : slow) (void)connection->send(call.substr(at, 1));
            for (int i = 0; i < 5 && dripping; ++i) std::this_thread::sleep_for(100ms);
        }
    });

    FloodResult result;
    for (int i = 0; i < kCalls; ++i) {
        std::this_thread::sleep_for(1s);
        const auto start = std::chrono::steady_clock::now();
        TestConnection page(*port);
        const bool sent = page.send(call);
        const std::string answer = page.readUntilClosed(20s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        result.slowestCall = std::max(result.slowestCall, took);
        if (sent && answerBody(answer) == R"({"result":"hallo"})") ++result.callsAnswered;
    }
    for (auto& connection : shortBodies) {
        if (connection->readUntilClosed(3s).starts_with("HTTP/1.1 408 ")) ++result.incompleteRequestsRefused;
    }
    dripping = false;
    drip.join();
    server.stop();
    return result;
}

}  // namespace tidora::testing
