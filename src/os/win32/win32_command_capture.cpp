// A child run with standard output and standard error read apart, each
// capped, ended with everything it started when the caller cancels or the
// time limit passes.
//
// runCaptured goes through six steps, each a function below in this order:
//   1. wideCommand: the program and its command line in UTF-16;
//   2. openCapturePipes: two pipes whose write ends alone the child inherits,
//      standard input from NUL;
//   3. startInJob: the child starts suspended, joins a job that ends all it
//      starts, then runs;
//   4. readOutputs: one reader per pipe, each keeping at most its limit;
//   5. waitForEnd: the child ends, or is ended at cancellation or the time
//      limit (cancellation is reported first);
//   6. finishOutputs: output still open after the grace belongs to something
//      left running, so the job is ended and the pipes close.
#include <windows.h>

#include <cstddef>
#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "os/win32/inherit_list.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_installed_software.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

using win32::OwnedHandle;

// How often the wait looks at the token and the clock.
constexpr DWORD kPollMillis = 25;
// Once the process has ended, output still open after this long belongs to
// something it left running; the job is then ended so the pipes close.
constexpr DWORD kOutputGraceMillis = 5000;

CapturedRun notStarted(const Error& reason) {
    CapturedRun run;
    run.startError = reason.text();
    return run;
}

struct WideCommand {
    std::wstring application;
    std::wstring line;
};

Result<WideCommand> wideCommand(std::string_view executable, const std::vector<std::string>& arguments) {
    auto application = win32::wide(executable);
    if (!application) return application.error();
    auto line = win32::wide(cmdline::commandLine(executable, arguments));
    if (!line) return line.error();
    return WideCommand{std::move(*application), std::move(*line)};
}

// The child's standard handles and the read ends kept here. The write ends
// are dropped once the child holds its own copies.
struct CapturePipes {
    OwnedHandle outRead;
    OwnedHandle outWrite;
    OwnedHandle errRead;
    OwnedHandle errWrite;
    OwnedHandle input;  // NUL, or empty when it could not be opened
};

Result<CapturePipes> openCapturePipes() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CapturePipes pipes;
    if (!::CreatePipe(pipes.outRead.put(), pipes.outWrite.put(), &inheritable, /*nSize*/ 0) ||
        !::CreatePipe(pipes.errRead.put(), pipes.errWrite.put(), &inheritable, /*nSize*/ 0)) {
        return std::unexpected(win32::lastError("CreatePipe"));
    }
    ::SetHandleInformation(pipes.outRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(pipes.errRead.get(), HANDLE_FLAG_INHERIT, 0);
    pipes.input = OwnedHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                            OPEN_EXISTING, /*dwFlagsAndAttributes*/ 0, /*hTemplateFile*/ nullptr));
    return pipes;
}

// A started child: its process, and the job whatever it starts belongs to
// (empty when no job could be made).
struct StartedChild {
    OwnedHandle job;
    OwnedHandle process;
};

// command.line is handed to CreateProcessW, which may write to it.
Result<StartedChild> startInJob(std::string_view executable, WideCommand& command, const CapturePipes& pipes) {
    // Only the three handles meant for the child are inherited (two when
    // NUL could not be opened).
    const HANDLE inherited[3] = {pipes.outWrite.get(), pipes.errWrite.get(),
                                 pipes.input.get()};  // borrowed from the pipes, which outlive the start
    const auto attributes = win32::InheritOnly::create(std::span(inherited, pipes.input ? 3 : 2));
    if (!attributes) return attributes.error();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = pipes.input.get();
    startup.StartupInfo.hStdOutput = pipes.outWrite.get();
    startup.StartupInfo.hStdError = pipes.errWrite.get();
    startup.lpAttributeList = attributes->get();

    // Whatever the child starts joins its job and ends with it.
    StartedChild child;
    child.job = OwnedHandle(::CreateJobObjectW(/*lpJobAttributes*/ nullptr, /*lpName*/ nullptr));
    if (child.job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(child.job.get(), JobObjectExtendedLimitInformation, &limit, sizeof limit);
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(command.application.c_str(), command.line.data(), /*lpProcessAttributes*/ nullptr,
                          /*lpThreadAttributes*/ nullptr, /*bInheritHandles*/ TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                          /*lpEnvironment*/ nullptr, /*lpCurrentDirectory*/ nullptr, &startup.StartupInfo, &process)) {
        return std::unexpected(win32::lastError("CreateProcessW", executable));
    }
    child.process = OwnedHandle(process.hProcess);
    const OwnedHandle thread(process.hThread);
    if (child.job) ::AssignProcessToJobObject(child.job.get(), child.process.get());
    ::ResumeThread(thread.get());
    return child;
}

// Reads a pipe to its end, keeping at most limit bytes; the rest is read and
// dropped so the writer never stalls on a full pipe.
void drain(HANDLE pipe, std::size_t limit, std::string& sink, bool& overLimit) {
    std::vector<char> buffer(65536);
    DWORD got = 0;
    while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, /*lpOverlapped*/ nullptr) &&
           got > 0) {
        const std::size_t room = limit > sink.size() ? limit - sink.size() : 0;
        const std::size_t take = std::min<std::size_t>(room, got);
        sink.append(buffer.data(), take);
        if (take < got) overLimit = true;
    }
}

struct OutputReaders {
    std::future<void> output;
    std::future<void> error;
    bool errorOverLimit = false;  // kept apart: CapturedRun does not report it
};

// The read ends are borrowed: the pipes outlive both readers, which
// finishOutputs waits for. run and readers must stay put until then.
void readOutputs(const CapturePipes& pipes, const CaptureLimits& limits, CapturedRun& run, OutputReaders& readers) {
    readers.output = std::async(std::launch::async, [pipe = pipes.outRead.get(), &run, &limits] {
        drain(pipe, limits.maxOutputBytes, run.standardOutput, run.outputOverLimit);
    });
    readers.error = std::async(std::launch::async, [pipe = pipes.errRead.get(), &run, &limits, &readers] {
        drain(pipe, limits.maxErrorBytes, run.standardError, readers.errorOverLimit);
    });
}

void waitForEnd(const StartedChild& child, const CancellationToken& token, std::chrono::milliseconds timeout,
                CapturedRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (::WaitForSingleObject(child.process.get(), kPollMillis) != WAIT_TIMEOUT) return;
        if (token.cancelled()) {
            run.cancelled = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            run.timedOut = true;
        } else {
            continue;
        }
        if (!child.job || !::TerminateJobObject(child.job.get(), 1)) ::TerminateProcess(child.process.get(), 1);
        ::WaitForSingleObject(child.process.get(), INFINITE);
        return;
    }
}

void finishOutputs(const StartedChild& child, OutputReaders& readers) {
    const auto grace = std::chrono::milliseconds(kOutputGraceMillis);
    if ((readers.output.wait_for(grace) != std::future_status::ready ||
         readers.error.wait_for(grace) != std::future_status::ready) &&
        child.job) {
        ::TerminateJobObject(child.job.get(), 1);
    }
    readers.output.get();
    readers.error.get();
}

}  // namespace

CapturedRun Win32CommandCapture::runCaptured(std::string_view executable, const std::vector<std::string>& arguments,
                                             const CancellationToken& token, const CaptureLimits& limits) const {
    auto command = wideCommand(executable, arguments);
    if (!command) return notStarted(command.error());
    auto pipes = openCapturePipes();
    if (!pipes) return notStarted(pipes.error());
    const auto child = startInJob(executable, *command, *pipes);
    if (!child) return notStarted(child.error());
    pipes->outWrite.reset();  // the child holds the only write ends now
    pipes->errWrite.reset();

    CapturedRun run;
    run.started = true;
    OutputReaders readers;
    readOutputs(*pipes, limits, run, readers);
    waitForEnd(*child, token, limits.timeout, run);
    finishOutputs(*child, readers);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(child->process.get(), &exitCode);
    run.exitCode = exitCode;
    return run;
}

}  // namespace tidora::os
