#pragma once

#include "os/captured_command.h"
#include "os/installed_software.h"

// The installed-software roles on the Windows API.
namespace tidora::os {

class Win32RegistryKeys final : public RegistryKeys {
public:
    Result<std::unique_ptr<RegistryKey>> openKey(RegistryRoot root, std::string_view path,
                                                 std::uint32_t accessMask) const override;
};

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
