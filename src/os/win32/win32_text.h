#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "common/error.h"

// Conversions at the edge of the Windows API.
namespace tidora::os::win32 {

Result<std::wstring> wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The long-path form of a path for the file API: \\?\C:\... or \\?\UNC\host\...
// Fails for text that has no UTF-16 form or holds a NUL character.
Result<std::wstring> apiPath(std::string_view utf8Path);

// The system's own text for an error code. The code itself, the call that
// failed and the path it was given stay in the error's origin for logs and
// tests; the text shows none of them. A code this layer chose itself (a name
// refused before any call) names no function.
Error systemError(DWORD code, std::string_view function = {}, std::string_view path = {});
// The calling thread's last error, read before anything else can change it.
inline Error lastError(std::string_view function, std::string_view path = {}) {
    return systemError(::GetLastError(), function, path);
}

}  // namespace tidora::os::win32
