// A child run with standard output and standard error read apart, each
// capped, ended with everything it started when the caller cancels or the
// time limit passes.
#include <windows.h>

#include <cstddef>
#include <algorithm>
#include <future>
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

}  // namespace

CapturedRun Win32CommandCapture::runCaptured(std::string_view executable, const std::vector<std::string>& arguments,
                                             const CancellationToken& token, const CaptureLimits& limits) const {
    const auto application = win32::wide(executable);
    if (!application) return notStarted(application.error());
    auto line = win32::wide(cmdline::commandLine(executable, arguments));
    if (!line) return notStarted(line.error());

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle outRead;
    OwnedHandle outWrite;
    OwnedHandle errRead;
    OwnedHandle errWrite;
    if (!::CreatePipe(outRead.put(), outWrite.put(), &inheritable, /*nSize*/ 0) ||
        !::CreatePipe(errRead.put(), errWrite.put(), &inheritable, /*nSize*/ 0)) {
        return notStarted(win32::lastError("CreatePipe"));
    }
    ::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    const OwnedHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                          OPEN_EXISTING, /*dwFlagsAndAttributes*/ 0, /*hTemplateFile*/ nullptr));

    // Only the three handles meant for the child are inherited (two when
    // NUL could not be opened).
    const HANDLE inherited[3] = {outWrite.get(), errWrite.get(), input.get()};  // borrowed from their owners above
    const auto attributes = win32::InheritOnly::create(std::span(inherited, input ? 3 : 2));
    if (!attributes) return notStarted(attributes.error());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    startup.lpAttributeList = attributes->get();

    // Whatever the child starts joins its job and ends with it.
    const OwnedHandle job(::CreateJobObjectW(/*lpJobAttributes*/ nullptr, /*lpName*/ nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limit, sizeof limit);
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application->c_str(), line->data(), /*lpProcessAttributes*/ nullptr,
                          /*lpThreadAttributes*/ nullptr, /*bInheritHandles*/ TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                          /*lpEnvironment*/ nullptr, /*lpCurrentDirectory*/ nullptr, &startup.StartupInfo, &process)) {
        return notStarted(win32::lastError("CreateProcessW", executable));
    }
    const OwnedHandle processHandle(process.hProcess);
    const OwnedHandle threadHandle(process.hThread);
    if (job) ::AssignProcessToJobObject(job.get(), processHandle.get());
    ::ResumeThread(threadHandle.get());
    outWrite.reset();  // the child holds the only write ends now
    errWrite.reset();

    CapturedRun run;
    run.started = true;
    bool errorOverLimit = false;
    // The read ends are borrowed: their owners outlive both readers, which
    // are waited for below.
    auto outDone = std::async(std::launch::async, [pipe = outRead.get(), &run, &limits] {
        drain(pipe, limits.maxOutputBytes, run.standardOutput, run.outputOverLimit);
    });
    auto errDone = std::async(std::launch::async, [pipe = errRead.get(), &run, &limits, &errorOverLimit] {
        drain(pipe, limits.maxErrorBytes, run.standardError, errorOverLimit);
    });

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    for (;;) {
        if (::WaitForSingleObject(processHandle.get(), kPollMillis) != WAIT_TIMEOUT) break;
        if (token.cancelled()) {
            run.cancelled = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            run.timedOut = true;
        } else {
            continue;
        }
        if (!job || !::TerminateJobObject(job.get(), 1)) ::TerminateProcess(processHandle.get(), 1);
        ::WaitForSingleObject(processHandle.get(), INFINITE);
        break;
    }
    // Output still open after the process ended belongs to something it left
    // running; ending the job closes the pipes.
    const auto grace = std::chrono::milliseconds(kOutputGraceMillis);
    if ((outDone.wait_for(grace) != std::future_status::ready || errDone.wait_for(grace) != std::future_status::ready) &&
        job) {
        ::TerminateJobObject(job.get(), 1);
    }
    outDone.get();
    errDone.get();
    DWORD exitCode = 1;
    ::GetExitCodeProcess(processHandle.get(), &exitCode);
    run.exitCode = exitCode;
    return run;
}

}  // namespace tidora::os
