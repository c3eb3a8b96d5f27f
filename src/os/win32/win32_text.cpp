#include "os/win32/win32_text.h"

#include "common/text.h"
#include "common/utf.h"
#include "common/windows_path.h"
#include "os/win32/owned_handle.h"

namespace tidora::os::win32 {

Result<std::wstring> wide(std::string_view utf8) {
    const auto utf16 = utf::toUtf16(utf8);
    if (!utf16) return std::unexpected(systemError(ERROR_NO_UNICODE_TRANSLATION));
    return std::wstring(utf16->begin(), utf16->end());
}

std::string narrow(std::wstring_view utf16) {
    return utf::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

Result<std::wstring> apiPath(std::string_view utf8Path) {
    if (utf8Path.find('\0') != std::string_view::npos) {
        return std::unexpected(systemError(ERROR_INVALID_NAME, {}, utf8Path));
    }
    std::string path(utf8Path);
    if (winpath::isAbsolute(path)) {
        path = winpath::clean(path);
        if (path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)")) {
            // already a device path
        } else if (path.starts_with(R"(\\)")) {
            path = R"(\\?\UNC\)" + path.substr(2);
        } else {
            path = R"(\\?\)" + path;
        }
    }
    auto converted = wide(path);
    if (!converted) return std::unexpected(systemError(ERROR_NO_UNICODE_TRANSLATION, {}, utf8Path));
    return converted;
}

Error systemError(DWORD code, std::string_view function, std::string_view path) {
    OwnedLocal buffer;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    std::string text;
    if (length != 0 && buffer) {
        text = trimSpace(narrow(std::wstring_view(static_cast<const wchar_t*>(buffer.get()), length)));
    }
    if (text.empty()) {
        char fallback[40];
        std::snprintf(fallback, sizeof fallback, "Windows hata kodu %lu", static_cast<unsigned long>(code));
        text = fallback;
    }
    Error::Kind kind = Error::Kind::Other;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) kind = Error::Kind::NotFound;
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED) {
        kind = Error::Kind::InUse;
    }
    if (code == ERROR_NOT_SAME_DEVICE) kind = Error::Kind::CrossDevice;
    return Error(std::move(text), kind, Error::Origin{code, std::string(function), std::string(path)});
}

}  // namespace tidora::os::win32
