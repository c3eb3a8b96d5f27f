// The registry read key by key in an explicit view and the Windows
// Installer's product functions.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "os/win32/owned_handle.h"
#include "os/win32/win32_installed_software.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

using win32::OwnedModule;
using win32::OwnedRegKey;

class Win32RegistryKey final : public RegistryKey {
public:
    explicit Win32RegistryKey(OwnedRegKey key) : key_(std::move(key)) {}

    Result<std::vector<std::string>> subkeyNames() const override {
        DWORD longest = 0;
        LONG status = ::RegQueryInfoKeyW(key_.get(), /*lpClass*/ nullptr, /*lpcchClass*/ nullptr,
                                         /*lpReserved*/ nullptr, /*lpcSubKeys*/ nullptr, &longest,
                                         /*lpcbMaxClassLen*/ nullptr, /*lpcValues*/ nullptr,
                                         /*lpcbMaxValueNameLen*/ nullptr, /*lpcbMaxValueLen*/ nullptr,
                                         /*lpcbSecurityDescriptor*/ nullptr, /*lpftLastWriteTime*/ nullptr);
        if (status != ERROR_SUCCESS) return std::unexpected(win32::systemError(status, "RegQueryInfoKeyW"));
        // Key names are at most 255 units; the longest is asked anyway, and a
        // key made with a longer name after the query grows the buffer.
        std::vector<wchar_t> name(std::max<DWORD>(longest, 255) + 1);
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            status = ::RegEnumKeyExW(key_.get(), index, name.data(), &length, /*lpReserved*/ nullptr,
                                     /*lpClass*/ nullptr, /*lpcchClass*/ nullptr, /*lpftLastWriteTime*/ nullptr);
            if (status == ERROR_NO_MORE_ITEMS) return names;
            if (status == ERROR_MORE_DATA && name.size() < 32768) {
                name.resize(name.size() * 2);
                --index;
                continue;
            }
            if (status != ERROR_SUCCESS) return std::unexpected(win32::systemError(status, "RegEnumKeyExW"));
            names.push_back(win32::narrow(std::wstring_view(name.data(), length)));
        }
    }

    Result<std::unique_ptr<RegistryKey>> openSubkey(std::string_view name, std::uint32_t accessMask) const override {
        return open(key_.get(), name, accessMask);
    }

    Result<std::string> stringValue(std::string_view name) const override {
        const auto wideName = win32::wide(name);
        if (!wideName) return wideName.error();
        std::vector<BYTE> data(512);
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD type = 0;
            DWORD size = static_cast<DWORD>(data.size());
            const LONG status = ::RegQueryValueExW(key_.get(), wideName->c_str(), /*lpReserved*/ nullptr, &type,
                                                   data.data(), &size);
            if (status == ERROR_MORE_DATA) {
                // The value may grow between the two calls: ask again.
                data.resize(static_cast<std::size_t>(size) + sizeof(wchar_t));
                continue;
            }
            if (status != ERROR_SUCCESS) return std::unexpected(win32::systemError(status, "RegQueryValueExW"));
            if (type != REG_SZ && type != REG_EXPAND_SZ) return std::unexpected(win32::systemError(ERROR_INVALID_DATATYPE));
            // Stored text need not end with its terminator, nor with only one.
            std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            if (const auto end = text.find(L'\0'); end != std::wstring_view::npos) text = text.substr(0, end);
            return win32::narrow(text);
        }
        return std::unexpected(win32::systemError(ERROR_MORE_DATA, "RegQueryValueExW"));
    }

    Result<std::vector<RegistryTextValue>> textValues() const override {
        DWORD maxName = 0;
        DWORD maxData = 0;
        const LONG status = ::RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, &maxName, &maxData, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return std::unexpected(win32::systemError(status, "RegQueryInfoKeyW"));
        std::vector<RegistryTextValue> values;
        std::vector<wchar_t> name(maxName + 2);
        std::vector<BYTE> data(maxData + sizeof(wchar_t) * 2);
        for (DWORD index = 0;; ++index) {
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD dataLength = static_cast<DWORD>(data.size() - sizeof(wchar_t));
            DWORD type = 0;
            const LONG read = ::RegEnumValueW(key_.get(), index, name.data(), &nameLength, nullptr, &type,
                                              data.data(), &dataLength);
            if (read == ERROR_NO_MORE_ITEMS) break;
            if (read != ERROR_SUCCESS) continue;
            if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
            std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()), dataLength / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
            values.push_back({win32::narrow(std::wstring_view(name.data(), nameLength)), win32::narrow(text)});
        }
        return values;
    }

    static Result<std::unique_ptr<RegistryKey>> open(HKEY parent, std::string_view path, std::uint32_t accessMask) {
        const auto widePath = win32::wide(path);
        if (!widePath) return widePath.error();
        OwnedRegKey key;
        const LONG status = ::RegOpenKeyExW(parent, widePath->c_str(), /*ulOptions*/ 0, accessMask, key.put());
        if (status != ERROR_SUCCESS) return std::unexpected(win32::systemError(status, "RegOpenKeyExW", path));
        return std::unique_ptr<RegistryKey>(std::make_unique<Win32RegistryKey>(std::move(key)));
    }

private:
    OwnedRegKey key_;
};

using MsiEnumProductsFunction = UINT(WINAPI*)(DWORD iProductIndex, LPWSTR lpProductBuf);
using MsiGetProductInfoFunction = UINT(WINAPI*)(LPCWSTR szProduct, LPCWSTR szAttribute, LPWSTR lpValueBuf,
                                                LPDWORD pcchValueBuf);

// A braced product code of 38 characters and its terminator.
constexpr std::size_t kProductCodeUnits = 39;

class Win32InstallerSession final : public WindowsInstallerSession {
public:
    Win32InstallerSession(OwnedModule library, MsiEnumProductsFunction enumProducts,
                          MsiGetProductInfoFunction getProductInfo)
        : library_(std::move(library)), enumProducts_(enumProducts), getProductInfo_(getProductInfo) {}

    MsiEnumeratedProduct enumProduct(std::uint32_t index) override {
        wchar_t buffer[kProductCodeUnits] = {};
        MsiEnumeratedProduct product;
        product.result = enumProducts_(index, buffer);
        if (product.result == ERROR_SUCCESS) {
            buffer[kProductCodeUnits - 1] = L'\0';
            product.productCode = win32::narrow(buffer);
        }
        return product;
    }

    std::string productProperty(std::string_view productCode, std::string_view property) override {
        // wchar_t and char16_t are both UTF-16 units on Windows.
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        return msiProductProperty(
            [this](const char16_t* code, const char16_t* name, char16_t* buffer, std::uint32_t* size) {
                DWORD units = *size;
                const UINT result = getProductInfo_(reinterpret_cast<LPCWSTR>(code), reinterpret_cast<LPCWSTR>(name),
                                                    reinterpret_cast<LPWSTR>(buffer), &units);
                *size = units;
                return static_cast<std::uint32_t>(result);
            },
            productCode, property);
    }

private:
    OwnedModule library_;  // keeps both functions loaded
    MsiEnumProductsFunction enumProducts_;
    MsiGetProductInfoFunction getProductInfo_;
};

}  // namespace

Result<std::unique_ptr<RegistryKey>> Win32Os::openKey(RegistryRoot root, std::string_view path,
                                                      std::uint32_t accessMask) const {
    return Win32RegistryKey::open(root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path,
                                  accessMask);
}

Result<std::unique_ptr<WindowsInstallerSession>> Win32WindowsInstaller::openSession() const {
    // The full path, so a msi.dll beside the program or in the current
    // folder is never the one loaded; its own dependencies come from the
    // system folder too.
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::unexpected(win32::lastError("GetSystemDirectoryW"));
    const std::wstring path = std::wstring(system, length) + L"\\msi.dll";
    OwnedModule library(::LoadLibraryExW(path.c_str(), /*hFile*/ nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) return std::unexpected(win32::lastError("LoadLibraryExW", win32::narrow(path)));
    const FARPROC enumProducts = ::GetProcAddress(library.get(), "MsiEnumProductsW");
    if (!enumProducts) return std::unexpected(win32::lastError("GetProcAddress", "MsiEnumProductsW"));
    const FARPROC getProductInfo = ::GetProcAddress(library.get(), "MsiGetProductInfoW");
    if (!getProductInfo) return std::unexpected(win32::lastError("GetProcAddress", "MsiGetProductInfoW"));
    return std::unique_ptr<WindowsInstallerSession>(std::make_unique<Win32InstallerSession>(
        std::move(library), reinterpret_cast<MsiEnumProductsFunction>(reinterpret_cast<void*>(enumProducts)),
        reinterpret_cast<MsiGetProductInfoFunction>(reinterpret_cast<void*>(getProductInfo))));
}

}  // namespace tidora::os
