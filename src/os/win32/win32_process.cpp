// Child processes: hidden, no console, output captured through one pipe,
// killed at the deadline.
#include <windows.h>
#include <shellapi.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/windows_path.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
        value = nullptr;
    }
};

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        ::DeleteProcThreadAttributeList(list);
        ::HeapFree(::GetProcessHeap(), 0, list);
    }
};

// Once the process has ended, output still open after this long belongs to
// something it left running; the job is then ended so the pipe closes.
constexpr DWORD kOutputGraceMillis = 5000;

}  // namespace

ProcessOutcome Win32Os::runProcess(std::string_view executable, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds timeout) const {
    ProcessOutcome outcome;
    std::string application(executable);
    Result<std::string> line = cmdline::commandLine(executable, arguments);
    if (cmdline::isBatchFile(executable)) {
        // A batch file runs in the system's own cmd.exe, never one found on PATH.
        const auto system = systemDirectory();
        if (!system) return outcome;
        application = winpath::join({*system, "cmd.exe"});
        line = cmdline::batchCommandLine(application, executable, arguments);
        if (!line) {
            outcome.output = line.error().text();
            return outcome;
        }
    }
    const auto wideApplication = win32::wide(application);
    auto wideLine = win32::wide(*line);
    if (!wideApplication || !wideLine) return outcome;

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE rawRead = nullptr;
    HANDLE rawWrite = nullptr;
    if (!::CreatePipe(&rawRead, &rawWrite, &inheritable, 0)) return outcome;
    Handle readEnd(rawRead);
    Handle writeEnd(rawWrite);
    ::SetHandleInformation(readEnd.value, HANDLE_FLAG_INHERIT, 0);
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                               0, nullptr));

    // Only the two handles meant for the child are inherited.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> attributes(
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::HeapAlloc(::GetProcessHeap(), 0, listSize)));
    if (!attributes || !::InitializeProcThreadAttributeList(attributes.get(), 1, 0, &listSize)) return outcome;
    HANDLE inherited[2] = {writeEnd.value, input.value};
    ::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input.value;
    startup.StartupInfo.hStdOutput = writeEnd.value;
    startup.StartupInfo.hStdError = writeEnd.value;
    startup.lpAttributeList = attributes.get();

    Handle job(::CreateJobObjectW(nullptr, nullptr));
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(wideApplication->c_str(), wideLine->data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                          &startup.StartupInfo, &process)) {
        outcome.startError = win32::lastError().text();
        return outcome;
    }
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    if (job.value != nullptr) ::AssignProcessToJobObject(job.value, processHandle.value);
    ::ResumeThread(threadHandle.value);
    writeEnd.reset();  // the child holds the only write end now
    outcome.started = true;

    std::promise<std::string> collected;
    std::future<std::string> output = collected.get_future();
    std::thread reader([read = readEnd.value, &collected] {
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
        collected.set_value(std::move(text));
    });

    const auto millis = timeout.count() > 0xFFFFFFF0LL ? 0xFFFFFFF0ULL : static_cast<unsigned long long>(timeout.count());
    if (::WaitForSingleObject(processHandle.value, static_cast<DWORD>(millis)) == WAIT_TIMEOUT) {
        outcome.timedOut = true;
        if (job.value == nullptr || !::TerminateJobObject(job.value, 1)) ::TerminateProcess(processHandle.value, 1);
        ::WaitForSingleObject(processHandle.value, INFINITE);
    }
    if (output.wait_for(std::chrono::milliseconds(kOutputGraceMillis)) != std::future_status::ready && job.value != nullptr) {
        ::TerminateJobObject(job.value, 1);
    }
    reader.join();
    outcome.output = output.get();
    DWORD exitCode = 1;
    ::GetExitCodeProcess(processHandle.value, &exitCode);
    outcome.exitCode = exitCode;
    return outcome;
}

Result<bool> Win32Os::queryElevation() const {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return std::unexpected(win32::lastError());
    const Handle token(rawToken);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.value, TokenElevation, &elevation, sizeof elevation, &size)) {
        return std::unexpected(win32::lastError());
    }
    return elevation.TokenIsElevated != 0;
}

bool Win32Os::isElevatedProcess() const { return queryElevation().value_or(false); }

Status Win32Os::startProcess(std::string_view executable, const std::vector<std::string>& arguments,
                             std::string_view workingDirectory, bool hidden) const {
    const auto application = win32::wide(executable);
    if (!application) return std::unexpected(application.error());
    auto wideLine = win32::wide(cmdline::commandLine(executable, arguments));
    if (!wideLine) return std::unexpected(wideLine.error());
    std::wstring folder;
    if (!workingDirectory.empty()) {
        const auto wideFolder = win32::wide(workingDirectory);
        if (!wideFolder) return std::unexpected(wideFolder.error());
        folder = *wideFolder;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = 0;
    if (hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        flags = CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application->c_str(), wideLine->data(), nullptr, nullptr, FALSE, flags, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        return std::unexpected(win32::lastError());
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return {};
}

Status Win32Os::startElevated(std::string_view executable, std::string_view parameters) const {
    const auto file = win32::wide(executable);
    if (!file) return std::unexpected(file.error());
    const auto wideParameters = win32::wide(parameters);
    if (!wideParameters) return std::unexpected(wideParameters.error());
    ::SetLastError(0);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"runas", file->c_str(), wideParameters->c_str(), nullptr, SW_SHOWNORMAL));
    if (result > 32) return {};
    const DWORD code = ::GetLastError();
    if (code == 0) return fail("");
    return std::unexpected(win32::systemError(code));
}

std::uint32_t Win32Os::currentProcessId() const { return ::GetCurrentProcessId(); }

Result<std::string> Win32Os::currentExecutablePath() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::unexpected(win32::lastError());
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string text = win32::narrow(path);
    if (text.starts_with(R"(\\?\UNC\)")) return R"(\\)" + text.substr(8);
    if (text.starts_with(R"(\\?\)")) return text.substr(4);
    return text;
}

}  // namespace tidora::os
