// Process entry of Installer.exe.
#include <windows.h>

#include <string>
#include <vector>

#include "installer/install_procedure.h"
#include "installer/installer_window.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace {

using namespace tidora;

Status run(const installer::InstallRoles& roles, const std::vector<std::string>& arguments) {
    auto context = installer::prepareInstall(roles.fs, roles.environment, roles.processes, arguments);
    if (!context) return context.error();
    return installer::runInstallerUI(
        roles.fs, roles.environment, std::move(*context),
        [&roles](installer::InstallContext copy, installer::InstallReporter& reporter) {
            installer::runInstallTask(roles, std::move(copy), reporter);
        });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(os::win32::narrow(argv[i]));
    const os::Win32Os system;
    // The one place that holds the whole system; everything below gets the
    // roles it uses.
    const installer::InstallRoles roles{
        .fs = system, .environment = system, .folders = system, .processes = system, .clock = system};
    if (const auto outcome = run(roles, arguments); !outcome) {
        const auto text = os::win32::wide(outcome.error().text()).value_or(L"?");
        ::MessageBoxW(nullptr, text.c_str(), L"Zenvora Installer", MB_ICONERROR);
        return 1;
    }
    return 0;
}
