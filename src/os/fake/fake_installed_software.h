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

// In-memory stand-ins for the installed-software roles, and a command
// capture that runs real child processes, for the native tests.
namespace tidora::os {

// A registry of keys and string values per hive and view (the 64-bit view
// when a mask names none). Key paths compare ignoring letter case; subkeys
// are listed in the order they were made.
class FakeRegistryKeys final : public RegistryKeys {
public:
    void createKey(RegistryRoot root, std::uint32_t view, std::string path);
    void setString(RegistryRoot root, std::uint32_t view, std::string path, std::string name, std::string value);
    // A value of a type that is not text (a DWORD, say).
    void setNonString(RegistryRoot root, std::uint32_t view, std::string path, std::string name);
    // Opening this key, which exists, fails with the text and kind (access
    // denied is InUse, as the Windows side maps it). Opening a key that was
    // never made fails as not found.
    void failOpen(RegistryRoot root, std::uint32_t view, std::string path, std::string text,
                  Error::Kind kind = Error::Kind::Other);
    // Listing this key's subkeys fails with the text.
    void failListing(RegistryRoot root, std::uint32_t view, std::string path, std::string text);
    // Every access mask passed to an open, in order.
    std::vector<std::uint32_t> openedMasks() const;

    Result<std::unique_ptr<RegistryKey>> openKey(RegistryRoot root, std::string_view path,
                                                 std::uint32_t accessMask) const override;

    struct Node {
        std::string displayPath;
        std::vector<std::string> subkeys;  // display names, in creation order
        std::map<std::string, std::optional<std::string>> values;  // nullopt: not text
        std::optional<Error> openError;
        std::optional<std::string> listError;
    };
    using Address = std::tuple<RegistryRoot, std::uint32_t, std::string>;  // view bits, folded path

    Result<std::unique_ptr<RegistryKey>> open(RegistryRoot root, std::uint32_t view, const std::string& path,
                                              std::uint32_t accessMask) const;
    std::optional<Node> node(const Address& address) const;

private:
    Node& ensure(RegistryRoot root, std::uint32_t view, const std::string& path);

    mutable std::mutex mu_;
    std::map<Address, Node> nodes_;
    mutable std::vector<std::uint32_t> masks_;
};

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
