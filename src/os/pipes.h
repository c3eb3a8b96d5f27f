#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// Local named pipes: one listening instance on the server side, a client
// that connects to it, and the token groups the pipe's access list is built
// from. win32/ implements it with the Windows API, fake/ in memory.
namespace tidora::os {

using SteadyTime = std::chrono::steady_clock::time_point;

// One connected end of a byte-mode pipe. Not shared between threads.
class PipeConnection {
public:
    virtual ~PipeConnection() = default;
    // Every read or write still running or started after the instant fails
    // (with the system's time-out error); without a deadline they wait.
    virtual Status setDeadline(SteadyTime deadline) = 0;
    // Reads at least one byte and at most out.size(). The other end closing
    // is an error, never a read of 0 bytes.
    virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
    // Writes the bytes; gives how many the pipe took.
    virtual Result<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
    // The process at the other end, as the pipe itself reports it (on the
    // server side GetNamedPipeClientProcessId): not something the peer says.
    virtual Result<std::uint32_t> peerProcessId() const = 0;
    // Ends the conversation. On the server side the listener's one instance
    // is free for the next client afterwards; unread data is dropped.
    virtual Status close() = 0;
};

// The only instance of a pipe name. A connection it accepted must be closed
// (or destroyed) before the next accept and before the listener goes.
class PipeListener {
public:
    virtual ~PipeListener() = default;
    // Waits for the next client; fails once close() has been called.
    virtual Result<std::unique_ptr<PipeConnection>> accept() = 0;
    // Safe from any thread: a pending accept fails at once, and so does
    // every later one. The name stays taken until the listener is destroyed.
    virtual void close() = 0;
};

// One group of the process token, its SID in text form ("S-1-5-...").
struct TokenGroup {
    std::string sid;
    std::uint32_t attributes = 0;
};

class Pipes {
public:
    virtual ~Pipes() = default;
    // The groups of this process's token (TokenGroups), in the token's order.
    virtual Result<std::vector<TokenGroup>> currentTokenGroups() const = 0;
    // Creates a byte-mode pipe with one instance that only local clients
    // reach, protected by the access list of the SDDL text. Fails when the
    // name exists already, whoever created it, so the instance a client
    // reaches by this name is always this one.
    virtual Result<std::unique_ptr<PipeListener>> listenPipe(std::string_view name, std::string_view sddl) const = 0;
    // Connects to a pipe as a client that the server may identify but never
    // impersonate; while the instance is busy, retries until the timeout.
    virtual Result<std::unique_ptr<PipeConnection>> connectPipe(std::string_view name,
                                                                std::chrono::milliseconds timeout) const = 0;
};

}  // namespace tidora::os
