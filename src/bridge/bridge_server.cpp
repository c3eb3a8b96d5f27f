#include "bridge/bridge_server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "bridge/http_wire.h"

namespace tidora::bridge {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After an answer that ends the connection, what the client still sends is
// read and dropped for this long, so that closing on unread bytes does not
// reset the connection before the client has read the answer.
constexpr auto kLingerTime = 2s;
// How long stop() lets the last answers go out.
constexpr auto kFinalFlush = 1s;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

#ifdef _WIN32
using Socket = SOCKET;
using PollEntry = WSAPOLLFD;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
void closeSocket(Socket sock) { ::closesocket(sock); }
int pollSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    return ::WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeoutMs);
}
bool interrupted() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
// Non-blocking, and kept from the child processes the program starts (a
// socket that cannot be marked so still works: the browser and the worker
// are started without inheriting handles).
bool prepareSocket(Socket sock) {
    u_long yes = 1;
    (void)::SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
    return ::ioctlsocket(sock, FIONBIO, &yes) == 0;
}
int shutdownSending(Socket sock) { return ::shutdown(sock, SD_SEND); }
#else
using Socket = int;
using PollEntry = pollfd;
constexpr Socket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;
void closeSocket(Socket sock) { ::close(sock); }
int pollSockets(std::vector<PollEntry>& entries, int timeoutMs) { return ::poll(entries.data(), entries.size(), timeoutMs); }
bool interrupted() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
bool prepareSocket(Socket sock) {
    const int flags = ::fcntl(sock, F_GETFL, 0);
    return flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(sock, F_SETFD, FD_CLOEXEC) == 0;
}
int shutdownSending(Socket sock) { return ::shutdown(sock, SHUT_WR); }
#endif

// One socket; closed with its owner.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(Socket sock) : sock_(sock) {}
    ~OwnedSocket() { reset(); }
    OwnedSocket(OwnedSocket&& other) noexcept : sock_(std::exchange(other.sock_, kNoSocket)) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        if (this != &other) {
            reset();
            sock_ = std::exchange(other.sock_, kNoSocket);
        }
        return *this;
    }
    explicit operator bool() const { return sock_ != kNoSocket; }
    Socket get() const { return sock_; }
    void reset() {
        if (sock_ != kNoSocket) closeSocket(std::exchange(sock_, kNoSocket));
    }

private:
    Socket sock_ = kNoSocket;
};

// Winsock is started for as long as the server lives; elsewhere nothing.
class SocketLibrary {
public:
#ifdef _WIN32
    SocketLibrary() {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~SocketLibrary() {
        if (started_) ::WSACleanup();
    }

private:
    bool started_ = false;
#endif
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::optional<std::uint16_t> boundPort(Socket sock) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
    return ntohs(address.sin_port);
}

struct Connection {
    enum class Phase {
        Reading,   // waiting for (the rest of) a request
        Handling,  // a worker has its request; nothing is read meanwhile
        Writing,   // its answer is going out
        Lingering  // answered for the last time; what arrives is dropped
    };

    OwnedSocket socket;
    Phase phase = Phase::Reading;
    std::string input;          // received, not yet part of a handed-out request
    std::size_t searched = 0;   // of input, looked through for the head's end
    std::optional<RequestHead> head;
    std::size_t headBytes = 0;
    bool requestStarted = false;  // a byte of the next request has arrived
    std::string output;
    std::size_t written = 0;
    bool closeAfterWrite = false;
    SteadyClock::time_point deadline;
    SteadyClock::time_point waitingSince;  // when it last began to wait for a request
};

struct Job {
    std::uint64_t connection = 0;
    Request request;
    bool keepAlive = false;
};

struct Answer {
    std::uint64_t connection = 0;
    std::string bytes;
    bool close = false;
};

int millisecondsUntil(SteadyClock::time_point deadline, SteadyClock::time_point now) {
    if (deadline <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

}  // namespace

struct BridgeServer::State {
    explicit State(std::size_t workers) : workerCount(std::max<std::size_t>(workers, 1)) {}

    SocketLibrary library;  // first in, last out
    const std::size_t workerCount;
    OwnedSocket listener;
    OwnedSocket wakeSocket;  // a datagram to itself wakes the socket thread
    Bridge* bridge = nullptr;

    mutable std::mutex mu;  // guards the next five fields
    std::condition_variable jobReady;
    std::deque<Job> jobs;
    std::vector<Answer> answers;
    std::size_t busyWorkers = 0;
    bool stopping = false;

    std::atomic<bool> closing{false};  // set once the workers have ended
    std::vector<std::thread> workers;
    std::thread socketThread;
    std::once_flag stopped;

    // The socket thread's own, touched by no other thread.
    std::map<std::uint64_t, Connection> connections;
    std::uint64_t nextConnection = 1;

    void wake() const {
        const char byte = 0;
        (void)::send(wakeSocket.get(), &byte, 1, kSendFlags);
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mu);
                jobReady.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
                ++busyWorkers;
            }
            std::string bytes = serializeReply(bridge->handle(job.request), !job.keepAlive);
            {
                const std::lock_guard lock(mu);
                --busyWorkers;
                answers.push_back(Answer{job.connection, std::move(bytes), !job.keepAlive});
            }
            wake();
        }
    }

    void run();
    void acceptWaiting(SteadyClock::time_point now);
    void makeRoom();
    void takeAnswers(SteadyClock::time_point now);
    void startReading(Connection& connection, SteadyClock::time_point now);
    bool receive(std::uint64_t id, Connection& connection, SteadyClock::time_point now);
    bool advance(std::uint64_t id, Connection& connection, SteadyClock::time_point now);
    void refuse(Connection& connection, const HttpRefusal& refusal, SteadyClock::time_point now);
    bool send(std::uint64_t id, Connection& connection, SteadyClock::time_point now);
    bool expire(std::uint64_t id, Connection& connection, SteadyClock::time_point now);
};

void BridgeServer::State::startReading(Connection& connection, SteadyClock::time_point now) {
    connection.phase = Connection::Phase::Reading;
    connection.waitingSince = now;
    connection.deadline = now + kIdleTimeout;
    connection.requestStarted = false;
}

// Closes the connection that has waited longest without a request being
// handled, to make room for a new one; the page's own connections are busy
// or have just been used, so a flood of idle ones goes first.
void BridgeServer::State::makeRoom() {
    auto oldest = connections.end();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        const auto phase = it->second.phase;
        if (phase != Connection::Phase::Reading && phase != Connection::Phase::Lingering) continue;
        if (oldest == connections.end() || it->second.waitingSince < oldest->second.waitingSince) oldest = it;
    }
    if (oldest != connections.end()) connections.erase(oldest);
}

void BridgeServer::State::acceptWaiting(SteadyClock::time_point now) {
    for (;;) {
        OwnedSocket accepted(::accept(listener.get(), nullptr, nullptr));
        if (!accepted) {
            // Out of sockets, say: the listener stays ready, so wait a little
            // rather than spin on it.
            if (!interrupted()) std::this_thread::sleep_for(10ms);
            return;
        }
        if (!prepareSocket(accepted.get())) continue;
        // Answers go out at once: with Nagle's algorithm a small answer
        // waits for the peer's delayed acknowledgement (tens of ms).
        const int yes = 1;
        (void)::setsockopt(accepted.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
        if (connections.size() >= kMaxConnections) makeRoom();
        if (connections.size() >= kMaxConnections) continue;  // every one is being answered
        Connection& connection = connections[nextConnection++];
        connection.socket = std::move(accepted);
        startReading(connection, now);
    }
}

void BridgeServer::State::takeAnswers(SteadyClock::time_point now) {
    std::vector<Answer> ready;
    {
        const std::lock_guard lock(mu);
        ready.swap(answers);
    }
    for (Answer& answer : ready) {
        const auto it = connections.find(answer.connection);
        if (it == connections.end()) continue;
        Connection& connection = it->second;
        connection.output = std::move(answer.bytes);
        connection.written = 0;
        connection.closeAfterWrite = answer.close;
        connection.phase = Connection::Phase::Writing;
        connection.deadline = now + kWriteDeadline;
        if (!send(answer.connection, connection, now)) connections.erase(it);
    }
}

void BridgeServer::State::refuse(Connection& connection, const HttpRefusal& refusal, SteadyClock::time_point now) {
    connection.input.clear();
    connection.head.reset();
    connection.output = serializeReply(refusalReply(refusal), /*closeAfter=*/true);
    connection.written = 0;
    connection.closeAfterWrite = true;
    connection.phase = Connection::Phase::Writing;
    connection.deadline = now + kWriteDeadline;
}

// Reads what has arrived, once per readiness, so that a connection never
// holds more than one read past the request it is on. False: close it.
bool BridgeServer::State::receive(std::uint64_t id, Connection& connection, SteadyClock::time_point now) {
    char buffer[kReadChunk];
    const auto got = ::recv(connection.socket.get(), buffer, static_cast<int>(sizeof buffer), 0);
    if (got == 0) return false;  // the client is done
    if (got < 0) return interrupted();
    if (connection.phase == Connection::Phase::Lingering) return true;  // dropped
    connection.input.append(buffer, static_cast<std::size_t>(got));
    return advance(id, connection, now);
}

// Moves a reading connection on with the bytes it holds: a complete request
// goes to a worker, a faulty one is refused. False: close it.
bool BridgeServer::State::advance(std::uint64_t id, Connection& connection, SteadyClock::time_point now) {
    if (connection.input.empty()) return true;
    if (!connection.requestStarted) {
        connection.requestStarted = true;
        connection.deadline = now + kRequestDeadline;
    }
    if (!connection.head) {
        const auto end = findHeadEnd(connection.input, connection.searched);
        if (!end) {
            connection.searched = connection.input.size();
            if (connection.input.size() <= kMaxHeadBytes) return true;
            refuse(connection, {431, "istek başlıkları 16 KiB sınırını aşıyor"}, now);
            return send(id, connection, now);
        }
        auto parsed = parseRequestHead(std::string_view(connection.input).substr(0, *end));
        if (const auto* refusal = std::get_if<HttpRefusal>(&parsed)) {
            refuse(connection, *refusal, now);
            return send(id, connection, now);
        }
        connection.head = std::move(std::get<RequestHead>(parsed));
        connection.headBytes = *end;
        if (connection.head->expectContinue && connection.input.size() - *end < connection.head->bodyBytes) {
            // Small enough for any socket's buffer; a client that does not
            // get it sends the body after a wait of its own.
            (void)::send(connection.socket.get(), kContinue.data(), static_cast<int>(kContinue.size()), kSendFlags);
        }
    }
    const std::size_t total = connection.headBytes + connection.head->bodyBytes;
    if (connection.input.size() < total) return true;

    Job job{id, std::move(connection.head->request), connection.head->keepAlive};
    job.request.body = connection.input.substr(connection.headBytes, connection.head->bodyBytes);
    connection.input.erase(0, total);
    connection.head.reset();
    connection.searched = 0;
    connection.phase = Connection::Phase::Handling;
    {
        const std::lock_guard lock(mu);
        jobs.push_back(std::move(job));
    }
    jobReady.notify_one();
    return true;
}

// Writes what the socket takes now. False: close it.
bool BridgeServer::State::send(std::uint64_t id, Connection& connection, SteadyClock::time_point now) {
    while (connection.written < connection.output.size()) {
        const std::size_t left = std::min<std::size_t>(connection.output.size() - connection.written, 1 << 20);
        const auto sent = ::send(connection.socket.get(), connection.output.data() + connection.written,
                                 static_cast<int>(left), kSendFlags);
        if (sent < 0) return interrupted();
        connection.written += static_cast<std::size_t>(sent);
    }
    connection.output.clear();
    connection.written = 0;
    if (connection.closeAfterWrite) {
        if (shutdownSending(connection.socket.get()) != 0) return false;
        connection.input.clear();
        connection.phase = Connection::Phase::Lingering;
        connection.deadline = now + kLingerTime;
        return true;
    }
    startReading(connection, now);
    // A request sent right behind the last one may be here already.
    return advance(id, connection, now);
}

// At its deadline: an idle or lingering connection closes, an answer the
// client does not take is dropped, a request still incomplete is refused.
// False: close it.
bool BridgeServer::State::expire(std::uint64_t id, Connection& connection, SteadyClock::time_point now) {
    if (connection.phase == Connection::Phase::Handling) return true;  // no deadline: a clean may take minutes
    if (connection.phase != Connection::Phase::Reading || !connection.requestStarted) return false;
    refuse(connection, {408, "istek zamanında tamamlanmadı"}, now);
    return send(id, connection, now);
}

void BridgeServer::State::run() {
    std::vector<PollEntry> entries;
    std::vector<std::uint64_t> polled;  // the connection of each entry after the first two
    std::optional<SteadyClock::time_point> finalDeadline;
    for (;;) {
        auto now = SteadyClock::now();
        takeAnswers(now);
        if (closing && !finalDeadline) {
            // The workers have ended: only answers still going out are kept.
            finalDeadline = now + kFinalFlush;
            listener.reset();
            std::erase_if(connections, [](const auto& entry) { return entry.second.phase != Connection::Phase::Writing; });
        }
        if (finalDeadline && (connections.empty() || now >= *finalDeadline)) break;

        entries.clear();
        polled.clear();
        entries.push_back(PollEntry{listener ? listener.get() : kNoSocket, POLLIN, 0});
        entries.push_back(PollEntry{wakeSocket.get(), POLLIN, 0});
        int timeoutMs = 1000;
        for (const auto& [id, connection] : connections) {
            if (connection.phase == Connection::Phase::Handling) continue;
            const short events = connection.phase == Connection::Phase::Writing ? POLLOUT : POLLIN;
            entries.push_back(PollEntry{connection.socket.get(), events, 0});
            polled.push_back(id);
            timeoutMs = std::min(timeoutMs, millisecondsUntil(connection.deadline, now));
        }
        if (!listener) entries[0].fd = kNoSocket;
#ifdef _WIN32
        // WSAPoll refuses an invalid socket in the set; a closed listener
        // is left out by polling the wake socket twice.
        if (!listener) entries[0].fd = wakeSocket.get();
#endif
        if (pollSockets(entries, timeoutMs) < 0) std::this_thread::sleep_for(10ms);
        now = SteadyClock::now();

        if (listener && (entries[0].revents & POLLIN) != 0) acceptWaiting(now);
        if ((entries[1].revents & POLLIN) != 0) {
            char drain[256];
            while (::recv(wakeSocket.get(), drain, sizeof drain, 0) > 0) {
            }
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const auto it = connections.find(polled[i]);
            if (it == connections.end()) continue;  // closed to make room
            Connection& connection = it->second;
            const short revents = entries[i + 2].revents;
            bool keep = true;
            if (revents != 0) {
                keep = connection.phase == Connection::Phase::Writing ? send(it->first, connection, now)
                                                                       : receive(it->first, connection, now);
            }
            if (keep && connection.phase != Connection::Phase::Handling && now >= connection.deadline) {
                keep = expire(it->first, connection, now);
            }
            if (!keep) connections.erase(it);
        }
    }
    connections.clear();
}

BridgeServer::BridgeServer(std::size_t workers) : state_(std::make_unique<State>(workers)) {}

BridgeServer::~BridgeServer() { stop(); }

Result<std::uint16_t> BridgeServer::bindLoopback() {
    const auto failed = [] { return fail("yerel sunucu 127.0.0.1 üzerinde bir bağlantı noktası açamadı"); };
    OwnedSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!listener || !prepareSocket(listener.get())) return failed();
#ifdef _WIN32
    // Exclusive: no other socket, of any process, may bind the same port
    // beside this one and take the page's calls.
    BOOL yes = TRUE;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes) != 0) {
        return failed();
    }
#endif
    const sockaddr_in address = loopback(0);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0) {
        return failed();
    }
    const auto port = boundPort(listener.get());
    if (!port) return failed();

    OwnedSocket wake(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    const sockaddr_in any = loopback(0);
    if (!wake || !prepareSocket(wake.get()) ||
        ::bind(wake.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        return failed();
    }
    const auto wakePort = boundPort(wake.get());
    const sockaddr_in self = loopback(wakePort.value_or(0));
    if (!wakePort || ::connect(wake.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) return failed();

    state_->listener = std::move(listener);
    state_->wakeSocket = std::move(wake);
    return *port;
}

void BridgeServer::serve(Bridge& bridge) {
    State& state = *state_;
    if (!state.listener || state.socketThread.joinable()) return;
    state.bridge = &bridge;
    for (std::size_t i = 0; i < state.workerCount; ++i) state.workers.emplace_back([&state] { state.work(); });
    state.socketThread = std::thread([&state] { state.run(); });
}

bool BridgeServer::saturated() const {
    const std::lock_guard lock(state_->mu);
    return !state_->jobs.empty() && state_->busyWorkers == state_->workerCount;
}

void BridgeServer::stop() {
    std::call_once(state_->stopped, [this] {
        State& state = *state_;
        {
            const std::lock_guard lock(state.mu);
            state.stopping = true;
            // Requests not yet begun are not begun now; their connections close.
            state.jobs.clear();
        }
        state.jobReady.notify_all();
        for (std::thread& worker : state.workers) worker.join();
        state.closing = true;
        if (state.socketThread.joinable()) {
            state.wake();
            state.socketThread.join();
        }
        state.listener.reset();
    });
}

}  // namespace tidora::bridge
