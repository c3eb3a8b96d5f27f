#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "os/captured_command.h"
#include "os/fake/fake_os.h"
#include "os/installed_software.h"

// In-memory stand-ins for the Windows Installer role, and a command capture
// that runs real child processes, for the native tests.
namespace tidora::os {

struct FakeInstallerProduct {
    std::string code;
    std::map<std::string, std::string> properties;
};

// Products listed in order; the enumeration ends with ERROR_NO_MORE_ITEMS
// unless another end code is set.
class FakeWindowsInstaller final : public WindowsInstaller {
public:
    void addProduct(FakeInstallerProduct product);
    void setLoadError(std::optional<std::string> text);
    // The enumeration returns this code at the end of the list instead.
    void setEndResult(std::uint32_t result);
    // Called with each index before it is enumerated.
    void setBeforeEnumerate(std::function<void(std::uint32_t)> hook);

    Result<std::unique_ptr<WindowsInstallerSession>> openSession() const override;

private:
    friend class FakeInstallerSession;
    mutable std::mutex mu_;
    std::vector<FakeInstallerProduct> products_;
    std::optional<std::string> loadError_;
    std::uint32_t endResult_ = kMsiNoMoreItems;
    std::function<void(std::uint32_t)> beforeEnumerate_;
};

// Runs the host file behind the Windows path (a script, in tests) as a real
// child process in a process group of its own, which is killed whole on
// cancellation or at the time limit.
class FakeCommandCapture final : public CommandCapture {
public:
    explicit FakeCommandCapture(const FakeOs& os) : os_(os) {}
    CapturedRun runCaptured(std::string_view executable, const std::vector<std::string>& arguments,
                            const CancellationToken& token, const CaptureLimits& limits) const override;

private:
    const FakeOs& os_;
};

}  // namespace tidora::os
