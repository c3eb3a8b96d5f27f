// Process entry of Uninstall.exe.
#include <windows.h>

#include "os/win32/win32_os.h"
#include "os/win32/win32_task_scheduler.h"
#include "os/win32/win32_text.h"
#include "uninstaller/uninstall_procedure.h"

namespace {

int messageBox(const std::string& title, const std::string& text, unsigned flags) {
    const auto wideTitle = tidora::os::win32::wide(title).value_or(L"?");
    const auto wideText = tidora::os::win32::wide(text).value_or(L"?");
    return ::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), flags);
}

}  // namespace

int wmain() {
    const tidora::os::Win32Os system;
    // The one place that holds the whole system; the uninstall gets the roles it uses.
    const tidora::os::Win32TaskScheduler tasks;
    const tidora::uninstaller::UninstallRoles roles{
        .fs = system, .environment = system, .folders = system, .processes = system, .tasks = &tasks};
    if (const auto outcome = tidora::uninstaller::run(roles, messageBox); !outcome) {
        messageBox(std::string(tidora::uninstaller::kUninstallerTitle), outcome.error().text(),
                   tidora::uninstaller::kMessageError);
        return 1;
    }
    return 0;
}
