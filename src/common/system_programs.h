#pragma once

#include <string_view>

namespace tidora {

// Windows PowerShell inside the system folder (System32), relative to it. The
// cleaner resolves it with trustedSystemCommand, the installer and the
// uninstaller with powershellExePath; every caller runs this copy, never one
// found along PATH.
inline constexpr std::string_view kPowerShellInSystemFolder = R"(WindowsPowerShell\v1.0\powershell.exe)";

}  // namespace tidora
