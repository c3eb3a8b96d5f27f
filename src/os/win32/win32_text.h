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

// The system's own text for an error code.
Error systemError(DWORD code);
inline Error lastError() { return systemError(::GetLastError()); }

}  // namespace tidora::os::win32
