#include "os/win32/win32_os.h"

#include <windows.h>
#include <bcrypt.h>
#include <dpapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/windows_path.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_directory.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

using win32::apiPath;
using win32::lastError;
using win32::narrow;
using win32::OwnedHandle;

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

TimePoint fromFileTime(const FILETIME& ft) {
    const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::nanoseconds((ticks - kEpochDifference) * 100)));
}

FILETIME toFileTime(TimePoint at) {
    const std::int64_t ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100 + kEpochDifference;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ft;
}

std::int64_t combine(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

const KNOWNFOLDERID& folderId(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Profile: return FOLDERID_Profile;
        case KnownFolder::LocalAppData: return FOLDERID_LocalAppData;
        case KnownFolder::LocalAppDataLow: return FOLDERID_LocalAppDataLow;
        case KnownFolder::RoamingAppData: return FOLDERID_RoamingAppData;
        case KnownFolder::ProgramData: return FOLDERID_ProgramData;
        case KnownFolder::Startup: return FOLDERID_Startup;
        case KnownFolder::CommonStartup: return FOLDERID_CommonStartup;
        case KnownFolder::Desktop: return FOLDERID_Desktop;
        case KnownFolder::Documents: return FOLDERID_Documents;
        case KnownFolder::Downloads: return FOLDERID_Downloads;
        case KnownFolder::Pictures: return FOLDERID_Pictures;
        case KnownFolder::Music: return FOLDERID_Music;
        case KnownFolder::Videos: return FOLDERID_Videos;
        case KnownFolder::OneDrive: return FOLDERID_SkyDrive;
    }
    return FOLDERID_Profile;
}

// shell32.dll, loaded by name from System32 for one call and freed after it.
class Shell32 {
public:
    Shell32()
        : module_(::LoadLibraryExW(L"shell32.dll", /*hFile*/ nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)),
          loadError_(module_ ? Error("") : lastError("LoadLibraryExW", "shell32.dll")) {}

    template <class Function>
    Result<Function> function(const char* name) const {
        if (!module_) return std::unexpected(loadError_);
        const FARPROC address = ::GetProcAddress(module_.get(), name);
        if (address == nullptr) return std::unexpected(lastError("GetProcAddress"));
        return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    }

private:
    win32::OwnedModule module_;
    Error loadError_;
};

// GetWindowsDirectoryW and GetSystemDirectoryW share one calling convention.
Result<std::string> systemFolder(UINT (*WINAPI query)(LPWSTR, UINT), std::string_view function) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::unexpected(lastError(function));
        if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

}  // namespace

Result<std::unique_ptr<DirectoryHandle>> Win32Os::openDirectory(std::string_view path) const {
    return win32::openDirectoryHandle(path);
}

Result<FileInfo> Win32Os::stat(std::string_view path) const {
    const auto native = apiPath(path);
    if (!native) return native.error();
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT resolves links to their target.
    const OwnedHandle handle(::CreateFileW(native->c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           /*lpSecurityAttributes*/ nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile*/ nullptr));
    if (!handle) return std::unexpected(lastError("CreateFileW", path));
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle.get(), &data)) {
        return std::unexpected(lastError("GetFileInformationByHandle", path));
    }
    FileInfo info;
    info.attributes = data.dwFileAttributes;
    info.size = info.isDirectory() ? 0 : combine(data.nFileSizeHigh, data.nFileSizeLow);
    info.modified = fromFileTime(data.ftLastWriteTime);
    return info;
}

Result<FileInfo> Win32Os::lstat(std::string_view path) const {
    const auto native = apiPath(path);
    if (!native) return native.error();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(native->c_str(), GetFileExInfoStandard, &data)) {
        return std::unexpected(lastError("GetFileAttributesExW", path));
    }
    FileInfo info;
    info.attributes = data.dwFileAttributes;
    info.size = info.isDirectory() ? 0 : combine(data.nFileSizeHigh, data.nFileSizeLow);
    info.modified = fromFileTime(data.ftLastWriteTime);
    if (info.hasReparseAttribute()) {
        // The reparse tag is only reported by the directory enumeration.
        WIN32_FIND_DATAW find{};
        const win32::OwnedFind search(::FindFirstFileExW(native->c_str(), FindExInfoBasic, &find,
                                                         FindExSearchNameMatch, /*lpSearchFilter*/ nullptr,
                                                         /*dwAdditionalFlags*/ 0));
        if (search) info.reparseTag = find.dwReserved0;
    }
    return info;
}

bool Win32Os::isFileInUse(std::string_view path) const {
    const auto native = apiPath(path);
    if (!native) return true;
    const OwnedHandle handle(::CreateFileW(native->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                           /*lpSecurityAttributes*/ nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                           /*hTemplateFile*/ nullptr));
    if (handle) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

Result<std::uint64_t> Win32Os::volumeFreeBytes(std::string_view folder) const {
    const auto native = win32::wide(folder);
    if (!native) return native.error();
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(native->c_str(), &available, /*lpTotalNumberOfBytes*/ nullptr,
                               /*lpTotalNumberOfFreeBytes*/ nullptr)) {
        return std::unexpected(lastError("GetDiskFreeSpaceExW", folder));
    }
    return available.QuadPart;
}

Status Win32Os::createDirectories(std::string_view path) const {
    const std::string cleaned = winpath::clean(path);
    // Parents first; their failures show up as the failure of the last one.
    for (std::size_t end = cleaned.find('\\', winpath::volumeNameLength(cleaned) + 1); end != std::string::npos;
         end = cleaned.find('\\', end + 1)) {
        if (const auto parent = apiPath(cleaned.substr(0, end))) ::CreateDirectoryW(parent->c_str(), nullptr);
    }
    const auto native = apiPath(cleaned);
    if (!native) return native.error();
    if (!::CreateDirectoryW(native->c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::unexpected(lastError("CreateDirectoryW", cleaned));
    }
    const DWORD attributes = ::GetFileAttributesW(native->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(lastError("GetFileAttributesW", cleaned));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(win32::systemError(ERROR_DIRECTORY, {}, cleaned));
    }
    return {};
}

Status Win32Os::writeNewFile(std::string_view path, std::string_view bytes) const {
    const auto native = apiPath(path);
    if (!native) return native.error();
    const OwnedHandle file(::CreateFileW(native->c_str(), GENERIC_WRITE, /*dwShareMode*/ 0,
                                         /*lpSecurityAttributes*/ nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                         /*hTemplateFile*/ nullptr));
    if (!file) return std::unexpected(lastError("CreateFileW", path));
    for (std::size_t offset = 0; offset < bytes.size();) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1 << 20));
        if (!::WriteFile(file.get(), bytes.data() + offset, chunk, &written, nullptr)) {
            return std::unexpected(lastError("WriteFile", path));
        }
        offset += written;
    }
    if (!::FlushFileBuffers(file.get())) return std::unexpected(lastError("FlushFileBuffers", path));
    return {};
}

Status Win32Os::replaceFile(std::string_view source, std::string_view destination) const {
    const auto from = apiPath(source);
    const auto to = apiPath(destination);
    if (!from) return from.error();
    if (!to) return to.error();
    if (!::MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The destination is the path that was being written.
        return std::unexpected(lastError("MoveFileExW", destination));
    }
    return {};
}

Result<std::string> Win32Os::readFile(std::string_view path, std::size_t maxBytes) const {
    const auto native = apiPath(path);
    if (!native) return native.error();
    const OwnedHandle file(::CreateFileW(native->c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         /*lpSecurityAttributes*/ nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, /*hTemplateFile*/ nullptr));
    if (!file) return std::unexpected(lastError("CreateFileW", path));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return std::unexpected(lastError("GetFileSizeEx", path));
    if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        return std::unexpected(win32::systemError(ERROR_FILE_TOO_LARGE, {}, path));
    }
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    for (std::size_t offset = 0; offset < content.size();) {
        DWORD got = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - offset, 1 << 20));
        if (!::ReadFile(file.get(), content.data() + offset, chunk, &got, nullptr)) {
            return std::unexpected(lastError("ReadFile", path));
        }
        if (got == 0) {
            content.resize(offset);
            break;
        }
        offset += got;
    }
    return content;
}

namespace {

DATA_BLOB blobOf(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Copies DPAPI's output into owned memory; the system's buffer is wiped and
// released with its owner.
Result<std::string> copyDataBlob(const win32::OwnedLocal& buffer, DWORD size) {
    if (!buffer || size == 0) return fail("DPAPI boş veri döndürdü");
    auto* bytes = static_cast<char*>(buffer.get());
    std::string copy(bytes, size);
    ::SecureZeroMemory(bytes, size);
    return copy;
}

}  // namespace

Result<std::string> Win32Os::protectData(std::string_view data, std::string_view description,
                                         std::string_view entropy) const {
    DATA_BLOB input = blobOf(data);
    DATA_BLOB extra = blobOf(entropy);
    DATA_BLOB output{};
    const auto wideDescription = win32::wide(description);
    if (!wideDescription) return wideDescription.error();
    const bool protectedData = ::CryptProtectData(&input, wideDescription->c_str(), &extra, /*pvReserved*/ nullptr,
                                                  /*pPromptStruct*/ nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    const DWORD error = ::GetLastError();
    const win32::OwnedLocal buffer(output.pbData);
    if (!protectedData) return std::unexpected(win32::systemError(error, "CryptProtectData"));
    return copyDataBlob(buffer, output.cbData);
}

Result<std::string> Win32Os::unprotectData(std::string_view blob, std::string_view entropy) const {
    DATA_BLOB input = blobOf(blob);
    DATA_BLOB extra = blobOf(entropy);
    DATA_BLOB output{};
    const bool unprotectedData =
        ::CryptUnprotectData(&input, /*ppszDataDescr*/ nullptr, &extra, /*pvReserved*/ nullptr,
                             /*pPromptStruct*/ nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    const DWORD error = ::GetLastError();
    const win32::OwnedLocal buffer(output.pbData);
    if (!unprotectedData) return std::unexpected(win32::systemError(error, "CryptUnprotectData"));
    return copyDataBlob(buffer, output.cbData);
}

Result<std::string> Win32Os::nativeFilePath(std::string_view path) const { return winpath::clean(path); }

Result<std::int32_t> Win32Os::emptyRecycleBin() const {
    const Shell32 shell32;
    const auto empty = shell32.function<HRESULT(WINAPI*)(HWND, LPCWSTR, DWORD)>("SHEmptyRecycleBinW");
    if (!empty) return empty.error();
    constexpr DWORD kSilently = 0x1 | 0x2 | 0x4;  // no confirmation, no progress, no sound
    return static_cast<std::int32_t>((*empty)(nullptr, nullptr, kSilently));
}

Result<std::string> Win32Os::knownFolderPath(KnownFolder folder) const {
    // Freed even on failure: the call may allocate before it fails.
    win32::OwnedCoTaskMemory<PWSTR> path;
    const HRESULT hr = ::SHGetKnownFolderPath(folderId(folder), /*dwFlags*/ 0, /*hToken*/ nullptr, path.put());
    if (FAILED(hr)) return std::unexpected(win32::systemError(static_cast<DWORD>(hr), "SHGetKnownFolderPath"));
    return narrow(path.get());
}

Result<std::string> Win32Os::windowsDirectory() const {
    return systemFolder(&::GetWindowsDirectoryW, "GetWindowsDirectoryW");
}

Result<std::string> Win32Os::systemDirectory() const {
    return systemFolder(&::GetSystemDirectoryW, "GetSystemDirectoryW");
}

Result<RecycleBinQuery> Win32Os::queryRecycleBin() const {
    // The block as the shell defines it: 4-byte size, then two 8-byte-aligned
    // 64-bit counters, 24 bytes in all.
    struct RecycleBinInfo {
        DWORD cbSize;
        std::int64_t i64Size;
        std::int64_t i64NumItems;
    };
    static_assert(sizeof(RecycleBinInfo) == 24);
    const Shell32 shell32;
    const auto query = shell32.function<HRESULT(WINAPI*)(LPCWSTR, RecycleBinInfo*)>("SHQueryRecycleBinW");
    if (!query) return query.error();
    RecycleBinInfo info{};
    info.cbSize = sizeof info;
    RecycleBinQuery result;
    result.hresult = (*query)(nullptr, &info);
    result.totalBytes = info.i64Size;
    result.itemCount = info.i64NumItems;
    return result;
}

Status Win32Os::randomBytes(std::span<std::uint8_t> out) const {
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        char text[64];
        std::snprintf(text, sizeof text, "BCryptGenRandom başarısız oldu (0x%08lX)", static_cast<unsigned long>(status));
        return fail(text);
    }
    return {};
}

TimePoint Win32Os::now() const { return std::chrono::system_clock::now(); }

int Win32Os::utcOffsetSeconds(TimePoint at) const {
    const FILETIME utcFile = toFileTime(at);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localFile{};
    if (!::FileTimeToSystemTime(&utcFile, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !::SystemTimeToFileTime(&local, &localFile)) {
        return 0;
    }
    const std::int64_t difference = combine(localFile.dwHighDateTime, localFile.dwLowDateTime) -
                                    combine(utcFile.dwHighDateTime, utcFile.dwLowDateTime);
    return static_cast<int>(difference / 10'000'000);
}

std::optional<std::string> Win32Os::environmentVariable(std::string_view name) const {
    const auto wideName = win32::wide(name);
    if (!wideName) return std::nullopt;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wideName->c_str(), buffer.data(),
                                                       static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(length);
    }
}

}  // namespace tidora::os
