#include "window/instance_activation.h"

#include <algorithm>
#include <thread>

#include "elevation/elevated_pipe.h"

namespace tidora::window {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// One byte each way: the request for the window, and the answer that it was shown.
constexpr std::uint8_t kShowRequest = 0x57;
constexpr std::uint8_t kShownAnswer = 0x06;

// A client that connects and says nothing holds the one instance this long.
constexpr auto kRequestReadLimit = 2s;
// The instance makes its pipe right after claiming its names, so a start
// that comes in between finds no pipe yet: it looks again this often.
constexpr auto kConnectRetry = 100ms;

}  // namespace

Result<std::string> activationPipeName(const os::Pipes& pipes) {
    const auto sid = logonSessionSid(pipes);
    if (!sid) return sid.error();
    return std::string(kActivationPipePrefix) + *sid;
}

Result<std::unique_ptr<os::PipeListener>> listenForActivation(const os::Pipes& pipes) {
    const auto name = activationPipeName(pipes);
    if (!name) return name.error();
    const auto descriptor = currentUserPipeSecurityDescriptor(pipes);
    if (!descriptor) return descriptor.error();
    return pipes.listenPipe(*name, *descriptor);
}

void serveActivations(os::PipeListener& listener, const std::function<bool()>& showWindow) {
    for (;;) {
        auto accepted = listener.accept();
        if (!accepted) return;
        os::PipeConnection& connection = **accepted;
        std::uint8_t request[1] = {};
        if (connection.setDeadline(SteadyClock::now() + kRequestReadLimit)) {
            const auto read = connection.read(request);
            if (read && *read == 1 && request[0] == kShowRequest && showWindow()) {
                const std::uint8_t answer[1] = {kShownAnswer};
                // Letting go drops what the other side has not read yet, so
                // the asker's leaving (or the limit) is waited for first.
                if (connection.write(answer) && connection.setDeadline(SteadyClock::now() + kRequestReadLimit)) {
                    std::uint8_t more[1];
                    while (connection.read(more)) {
                    }
                }
            }
        }
        (void)connection.close();  // frees the instance for the next start either way
    }
}

ActivationAnswer askForActivation(const os::Pipes& pipes, const os::Processes& processes, std::string_view pipeName,
                                  const std::function<void(std::uint32_t processId)>& grantForeground,
                                  std::chrono::milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    std::unique_ptr<os::PipeConnection> connection;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left <= 0ms) return ActivationAnswer::NoAnswer;
        if (auto connected = pipes.connectPipe(pipeName, left)) {
            connection = std::move(*connected);
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, kConnectRetry));
    }
    // Not ours: it learns nothing from us and gets no right to take the foreground.
    const auto server = connection->peerProcessId();
    if (!server || !os::runsThisProgramAsThisUser(processes, *server)) return ActivationAnswer::NoAnswer;
    grantForeground(*server);
    if (!connection->setDeadline(deadline)) return ActivationAnswer::NoAnswer;
    const std::uint8_t request[1] = {kShowRequest};
    if (!connection->write(request)) return ActivationAnswer::NoAnswer;
    std::uint8_t answer[1] = {};
    const auto read = connection->read(answer);
    return read && *read == 1 && answer[0] == kShownAnswer ? ActivationAnswer::Shown : ActivationAnswer::NoAnswer;
}

}  // namespace tidora::window
