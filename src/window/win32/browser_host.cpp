#include "window/win32/browser_host.h"

#include <shellapi.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "os/win32/win32_text.h"

namespace tidora::window::win32 {
namespace {

using os::win32::OwnedHandle;

constexpr DWORD kCloseGraceMs = 3000;

// A Windows program starts with "MZ". Anything else is, under Wine, a
// program of the host system: Wine starts it, but its process handle cannot
// be waited on, and it reads its arguments as host paths.
bool isWindowsProgram(const std::wstring& path) {
    const OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                         /*hTemplateFile=*/nullptr));
    if (!file) return true;
    char magic[2] = {};
    DWORD read = 0;
    return !::ReadFile(file.get(), magic, sizeof magic, &read, nullptr) || read < 2 || (magic[0] == 'M' && magic[1] == 'Z');
}

// The host path of a Windows path, through Wine's own export; the path
// unchanged where that export does not exist (real Windows).
std::wstring hostSystemPath(const std::wstring& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto toUnix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(kernel == nullptr ? nullptr : ::GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (toUnix == nullptr) return path;
    char* unixPath = toUnix(path.c_str());
    if (unixPath == nullptr) return path;
    std::wstring converted = os::win32::wide(unixPath).value_or(path);
    ::HeapFree(::GetProcessHeap(), 0, unixPath);  // the export allocates on the process heap
    return converted;
}

// One argument quoted by the rules CommandLineToArgvW reads back.
std::wstring quoteArgument(std::wstring_view argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

struct WindowSearch {
    std::vector<DWORD> processIds;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (std::ranges::find(search.processIds, processId) != search.processIds.end() && ::IsWindowVisible(window) &&
        ::GetWindow(window, GW_OWNER) == nullptr) {
        search.found.push_back(window);
    }
    return TRUE;
}

}  // namespace

BrowserHost::BrowserHost(std::optional<std::string> browser, std::string profileFolder, const os::FileSystem& fs,
                         std::function<void(std::string_view)> printAddress)
    : browser_(std::move(browser)),
      profileFolder_(std::move(profileFolder)),
      fs_(fs),
      printAddress_(std::move(printAddress)) {}

BrowserHost::~BrowserHost() { close(); }

Result<Watch> BrowserHost::show(std::string_view address) {
    if (browser_ && *browser_ == "print") {
        printAddress_(address);
        return Watch::Heartbeat;
    }
    if (browser_) {
        if (auto launched = launch(*browser_, address)) return launched;
    }
    // No app window: the default browser shows the page in a tab.
    if (auto opened = openExternal(address); !opened) {
        return failWrapped("sayfayı gösterecek bir tarayıcı bulunamadı", opened.error());
    }
    return Watch::Heartbeat;
}

Result<Watch> BrowserHost::launch(std::string_view browserPath, std::string_view address) {
    const auto wideAddress = os::win32::wide(address);
    if (!wideAddress) return wideAddress.error();
    const auto browserWide = os::win32::wide(browserPath);
    if (!browserWide) return browserWide.error();
    const std::wstring& browser = *browserWide;
    const auto profileWide = os::win32::wide(profileFolder_);
    if (!profileWide) return profileWide.error();
    // A profile folder that cannot be made leaves the browser to say so.
    (void)fs_.createDirectories(profileFolder_);
    const bool windowsProgram = isWindowsProgram(browser);
    const std::wstring profile = windowsProgram ? *profileWide : hostSystemPath(*profileWide);

    std::wstring commandLine = quoteArgument(browser);
    for (const std::wstring& argument : {
             L"--app=" + *wideAddress,
             L"--user-data-dir=" + profile,
             std::wstring(L"--window-size=840,560"),
             // The window's colour before the page paints: red 27, green 38, blue 54 (ARGB).
             std::wstring(L"--default-background-color=ff1b2636"),
             std::wstring(L"--no-first-run"),
             std::wstring(L"--no-default-browser-check"),
             std::wstring(L"--disable-extensions"),
             std::wstring(L"--disable-sync"),
             std::wstring(L"--disable-background-networking"),
             std::wstring(L"--disable-component-update"),
             std::wstring(L"--disable-default-apps"),
             // A minimised window keeps its timers: the page's heartbeat and
             // the progress of a running clean.
             std::wstring(L"--disable-background-timer-throttling"),
             std::wstring(L"--disable-renderer-backgrounding"),
         }) {
        commandLine += L' ';
        commandLine += quoteArgument(argument);
    }

    OwnedHandle job(::CreateJobObjectW(/*lpJobAttributes=*/nullptr, /*lpName=*/nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            job.reset();
        }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(browser.c_str(), commandLine.data(), /*lpProcessAttributes=*/nullptr,
                          /*lpThreadAttributes=*/nullptr, /*bInheritHandles=*/FALSE,
                          // Suspended until it is in the job, so that no child
                          // it starts can escape.
                          windowsProgram ? CREATE_SUSPENDED : 0, /*lpEnvironment=*/nullptr,
                          /*lpCurrentDirectory=*/nullptr, &startup, &started)) {
        return std::unexpected(os::win32::lastError("CreateProcessW", browserPath));
    }
    OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    if (!windowsProgram) {
        // A host program under Wine: no job can hold it and its handle
        // never signals, so only the page's heartbeat tells it is open.
        return Watch::Heartbeat;
    }
    if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
    ::ResumeThread(thread.get());

    const std::lock_guard lock(mu_);
    job_ = std::move(job);
    process_ = std::move(process);
    return Watch::Window;
}

bool BrowserHost::waitClosed(std::chrono::milliseconds timeout) {
    HANDLE process = nullptr;  // borrowed from process_
    {
        const std::lock_guard lock(mu_);
        process = process_.get();
    }
    if (process == nullptr) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    if (::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return false;
    // The browser we started has ended. Should it have handed its window to
    // another process of its own, that one is still in the job with a window
    // on screen. (The job's process count is no measure: a console helper
    // such as Wine's conhost can outlive the window in it.)
    if (browserWindows().empty()) return true;
    std::this_thread::sleep_for(timeout);
    return false;
}

std::vector<HWND> BrowserHost::browserWindows() const {
    WindowSearch search;
    {
        const std::lock_guard lock(mu_);
        if (job_) {
            // Room for the browser's processes; it rarely has more than a dozen.
            struct {
                JOBOBJECT_BASIC_PROCESS_ID_LIST list;
                ULONG_PTR more[255];
            } ids{};
            ids.list.NumberOfAssignedProcesses = 256;
            if (::QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) {
                for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
                    search.processIds.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
                }
            }
        } else if (process_) {
            search.processIds.push_back(::GetProcessId(process_.get()));
        }
    }
    if (!search.processIds.empty()) ::EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void BrowserHost::minimise() {
    for (const HWND window : browserWindows()) ::ShowWindowAsync(window, SW_MINIMIZE);
}

void BrowserHost::toggleMaximise() {
    for (const HWND window : browserWindows()) ::ShowWindowAsync(window, ::IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
}

void BrowserHost::bringForward() {
    for (const HWND window : browserWindows()) {
        if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
        // Allowed: the second instance that asked gave up its foreground
        // right to us (AllowSetForegroundWindow) before it asked.
        ::SetForegroundWindow(window);
    }
}

void BrowserHost::close() {
    {
        const std::lock_guard lock(mu_);
        if (!process_) return;  // nothing of ours is open
    }
    // Asked to close, the browser ends as after a click on its close button
    // (its profile stays consistent); what has no window, or does not close
    // in time, ends with the job.
    const auto windows = browserWindows();
    for (const HWND window : windows) ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (windows.empty() || !waitClosed(std::chrono::milliseconds(kCloseGraceMs))) {
        const std::lock_guard lock(mu_);
        if (job_) ::TerminateJobObject(job_.get(), 0);
    }
    const std::lock_guard lock(mu_);
    job_.reset();  // kills whatever is left of the browser
    process_.reset();
}

Status BrowserHost::openExternal(std::string_view address) {
    const auto wideAddress = os::win32::wide(address);
    if (!wideAddress) return wideAddress.error();
    // The shell expands %NAME% in what it is given (Wine always does), and
    // an address has no way to escape a percent sign from that. Percent
    // escapes such as "%41%42" could still spell the name of a variable;
    // such an address is refused rather than sent out with a value in it.
    std::wstring expanded(wideAddress->size() + 1, L'\0');
    const DWORD needed = ::ExpandEnvironmentStringsW(wideAddress->c_str(), expanded.data(),
                                                     static_cast<DWORD>(expanded.size()));
    if (needed == 0 || needed > expanded.size() || std::wstring_view(expanded.c_str()) != *wideAddress) {
        return fail("adres bir ortam değişkeninin adını içeriyor; açılmadı");
    }
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(/*hwnd=*/nullptr, L"open", wideAddress->c_str(),
                                                                  /*lpParameters=*/nullptr, /*lpDirectory=*/nullptr,
                                                                  SW_SHOWNORMAL));
    // Values up to 32 are errors; the same numbers as the system's codes.
    if (result <= 32) return std::unexpected(os::win32::systemError(static_cast<DWORD>(result), "ShellExecuteW", address));
    return {};
}

void BrowserHost::reportFatal(std::string_view text) {
    const auto message = os::win32::wide(text).value_or(L"ZenvoraTidora başlatılamadı");
    ::MessageBoxW(/*hWnd=*/nullptr, message.c_str(), L"ZenvoraTidora", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tidora::window::win32
