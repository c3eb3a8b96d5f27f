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

Status run(const os::Os& os, const std::vector<std::string>& arguments) {
    auto context = installer::prepareInstall(os, arguments);
    if (!context) return std::unexpected(context.error());
    return installer::runInstallerUI(os, std::move(*context), [&os](installer::InstallContext copy,
                                                                   installer::InstallReporter& reporter) {
        installer::runInstallTask(os, std::move(copy), reporter);
    });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(os::win32::narrow(argv[i]));
    const os::Win32Os system;
    if (const auto outcome = run(system, arguments); !outcome) {
        const auto text = os::win32::wide(outcome.error().text()).value_or(L"?");
        ::MessageBoxW(nullptr, text.c_str(), L"Zenvora Installer", MB_ICONERROR);
        return 1;
    }
    return 0;
}
