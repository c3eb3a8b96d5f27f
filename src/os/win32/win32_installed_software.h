#pragma once

#include "os/captured_command.h"
#include "os/installed_software.h"

// The Windows Installer role and the command capture on the Windows API.
namespace tidora::os {

class Win32WindowsInstaller final : public WindowsInstaller {
public:
    Result<std::unique_ptr<WindowsInstallerSession>> openSession() const override;
};

class Win32CommandCapture final : public CommandCapture {
public:
    CapturedRun runCaptured(std::string_view executable, const std::vector<std::string>& arguments,
                            const CancellationToken& token, const CaptureLimits& limits) const override;
};

}  // namespace tidora::os
