// Child processes of the fake Os: real processes, so that deadlines, exit
// codes and interleaved output are tested for real. And its process list.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "os/fake/fake_os.h"

extern char** environ;

namespace tidora::os {

ProcessOutcome FakeOs::runProcess(std::string_view executable, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout) const {
    ProcessOutcome outcome;
    const auto host = hostPath(executable);
    if (!host) {
        outcome.startError = host.error().text();
        return outcome;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.startError = std::strerror(errno);
        return outcome;
    }

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> argv{host->string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> rawArgv;
    for (std::string& argument : argv) rawArgv.push_back(argument.data());
    rawArgv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, host->c_str(), &actions, nullptr, rawArgv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        outcome.startError = std::strerror(spawned);
        return outcome;
    }
    outcome.started = true;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd wait{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exitCode = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 1;
    return outcome;
}

void FakeRunningProcesses::setImageNames(Result<std::vector<std::string>> names) {
    const std::lock_guard lock(mu_);
    names_ = std::move(names);
}

Result<std::vector<std::string>> FakeRunningProcesses::runningImageNames() const {
    const std::lock_guard lock(mu_);
    return names_;
}

Result<std::vector<std::string>> FakeOs::runningImageNames() const { return processList_.runningImageNames(); }

}  // namespace tidora::os
