// The bridge's listening socket as Windows gives it: loopback only, and held
// for exclusive use, so that no other socket (of any process) can bind the
// same port beside it and take the page's calls.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "bridge/bridge_server.h"
#include "bridge_floods.h"
#include "os/win32/win32_os.h"

namespace tidora::bridge {
namespace {

class WinsockSession {
public:
    WinsockSession() { ok_ = ::WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~WinsockSession() {
        if (ok_) ::WSACleanup();
    }
    bool ok() const { return ok_; }

private:
    WSADATA data_{};
    bool ok_ = false;
};

// Binds a fresh socket to address:port with SO_REUSEADDR set, the way a
// program would try to share a port; true when the bind succeeded.
bool bindsBeside(const char* address, std::uint16_t port) {
    const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) return false;
    BOOL yes = TRUE;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = ::htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    const bool bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    ::closesocket(sock);
    return bound;
}

TEST(BridgeSocket, LoopbackOnlyAndNoOneElseOnThePort) {
    const WinsockSession winsock;
    ASSERT_TRUE(winsock.ok());
    BridgeServer server(2);
    const auto port = server.bindLoopback();
    ASSERT_TRUE(port) << port.error().text();
    EXPECT_FALSE(bindsBeside("127.0.0.1", *port));
    EXPECT_FALSE(bindsBeside("0.0.0.0", *port));
    server.stop();
}

// Under Wine's sockets: floods of idle, slow and half-sent connections from
// this machine leave the page's calls answered within a second.
TEST(BridgeSocket, ThePageIsAnsweredWhileIdleAndSlowConnectionsPileUp) {
    using namespace std::chrono_literals;
    const WinsockSession winsock;
    ASSERT_TRUE(winsock.ok());
    const os::Win32Os os;
    const testing::FloodResult result = testing::floodAndCall(os, os, 4);
    std::cout << "slowest call under floods: " << result.slowestCall.count() << " ms\n";
    EXPECT_EQ(result.callsAnswered, 7);
    EXPECT_LT(result.slowestCall, 1s);
    EXPECT_EQ(result.incompleteRequestsRefused, 14);
}

}  // namespace
}  // namespace tidora::bridge
