#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "common/utf.h"
#include "os/os.h"

// The Windows Installer's product list, the role that tells which software
// is installed besides Os's registry and process list. It only reads.
namespace tidora::os {

// Result codes of the Windows Installer calls that callers decide on.
inline constexpr std::uint32_t kMsiSuccess = 0;
inline constexpr std::uint32_t kMsiMoreData = 234;     // ERROR_MORE_DATA
inline constexpr std::uint32_t kMsiNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS

struct MsiEnumeratedProduct {
    std::uint32_t result = 0;  // MsiEnumProductsW's own result code
    std::string productCode;   // the braced code when result is 0
};

// The product functions of msi.dll, bound for one enumeration. Not shared
// between threads: Windows Installer enumeration state belongs to the
// thread that runs it, so one thread opens, uses and drops a session.
class WindowsInstallerSession {
public:
    virtual ~WindowsInstallerSession() = default;
    // MsiEnumProductsW(index) into a buffer of 39 UTF-16 units.
    virtual MsiEnumeratedProduct enumProduct(std::uint32_t index) = 0;
    // MsiGetProductInfoW read with a size query and one exact-size read,
    // trimmed; empty text on every failure.
    virtual std::string productProperty(std::string_view productCode, std::string_view property) = 0;
};

class WindowsInstaller {
public:
    virtual ~WindowsInstaller() = default;
    // Loads msi.dll from the system folder only (never along the search
    // path) and binds MsiEnumProductsW and MsiGetProductInfoW.
    virtual Result<std::unique_ptr<WindowsInstallerSession>> openSession() const = 0;
};

// msiProductProperty over any function shaped like MsiGetProductInfoW
// (UTF-16 code, UTF-16 property, buffer or null, in/out size in units,
// returns the Windows error code): a size query, then one read into size+1
// units. Any other outcome, or text that has no UTF-16 form, gives "".
template <class ProductInfoFunction>
std::string msiProductProperty(ProductInfoFunction&& getProductInfo, std::string_view productCode,
                               std::string_view property) {
    const auto code = utf::toUtf16(productCode);
    const auto name = utf::toUtf16(property);
    if (!code || !name) return {};
    std::uint32_t size = 0;
    const std::uint32_t query = getProductInfo(code->c_str(), name->c_str(), static_cast<char16_t*>(nullptr), &size);
    if (query != kMsiSuccess && query != kMsiMoreData) return {};
    if (size >= 0x7FFFFFFF) return {};
    std::u16string buffer(static_cast<std::size_t>(size) + 1, u'\0');
    size += 1;
    if (getProductInfo(code->c_str(), name->c_str(), buffer.data(), &size) != kMsiSuccess) return {};
    // The text ends at its terminator, whatever the size says.
    const std::size_t end = buffer.find(u'\0');
    if (end != std::u16string::npos) buffer.resize(end);
    return trimSpace(utf::fromUtf16(buffer));
}

}  // namespace tidora::os
