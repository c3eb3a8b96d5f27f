// Plain file access: positioned reads, streamed writes, and path resolution.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "common/windows_path.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

using win32::lastError;
using win32::OwnedHandle;

class Win32ReadableFile final : public ReadableFile {
public:
    Win32ReadableFile(OwnedHandle file, std::string path, std::uint64_t size)
        : file_(std::move(file)), path_(std::move(path)), size_(size) {}
    std::uint64_t size() const override { return size_; }

    Status readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            OVERLAPPED at{};
            const std::uint64_t position = offset + done;
            at.Offset = static_cast<DWORD>(position);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(file_.get(), out.data() + done, chunk, &got, &at)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_HANDLE_EOF) return fail("unexpected EOF");
                return std::unexpected(win32::systemError(error, "ReadFile", path_));
            }
            if (got == 0) return fail("unexpected EOF");
            done += got;
        }
        return {};
    }

private:
    OwnedHandle file_;
    std::string path_;  // for errors
    std::uint64_t size_;
};

class Win32WritableFile final : public WritableFile {
public:
    Win32WritableFile(OwnedHandle file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(file_.get(), bytes.data(), chunk, &wrote, nullptr)) {
            return std::unexpected(lastError("WriteFile", path_));
        }
        return static_cast<std::size_t>(wrote);
    }

private:
    OwnedHandle file_;
    std::string path_;  // for errors
};

// "\\?\C:\x" -> "C:\x", "\\?\UNC\h\s" -> "\\h\s": the forms users know.
std::string withoutDevicePrefix(std::string path) {
    if (path.starts_with(R"(\\?\UNC\)")) return R"(\\)" + path.substr(8);
    if (path.starts_with(R"(\\?\)") && path.size() >= 6 && path[5] == ':') return path.substr(4);
    return path;
}

}  // namespace

Status Win32Os::removeDirectory(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return native.error();
    if (!::RemoveDirectoryW(native->c_str())) return std::unexpected(lastError("RemoveDirectoryW", path));
    return {};
}

Result<std::unique_ptr<ReadableFile>> Win32Os::openForRead(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return native.error();
    OwnedHandle file(::CreateFileW(native->c_str(), GENERIC_READ, FILE_SHARE_READ, /*lpSecurityAttributes*/ nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*hTemplateFile*/ nullptr));
    if (!file) return std::unexpected(lastError("CreateFileW", path));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return std::unexpected(lastError("GetFileSizeEx", path));
    return std::make_unique<Win32ReadableFile>(std::move(file), std::string(path),
                                               static_cast<std::uint64_t>(size.QuadPart));
}

Result<std::unique_ptr<WritableFile>> Win32Os::openForWrite(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return native.error();
    // OPEN_ALWAYS and then truncating keeps the file's own attributes, where
    // CREATE_ALWAYS would refuse a hidden file.
    OwnedHandle file(::CreateFileW(native->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                   /*lpSecurityAttributes*/ nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   /*hTemplateFile*/ nullptr));
    if (!file) return std::unexpected(lastError("CreateFileW", path));
    if (!::SetEndOfFile(file.get())) return std::unexpected(lastError("SetEndOfFile", path));
    return std::make_unique<Win32WritableFile>(std::move(file), std::string(path));
}

Result<std::string> Win32Os::absolutePath(std::string_view path) const {
    if (path.find('\0') != std::string_view::npos) {
        return std::unexpected(win32::systemError(ERROR_INVALID_NAME, {}, path));
    }
    const auto text = win32::wide(path);
    if (!text) return text.error();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(text->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return std::unexpected(lastError("GetFullPathNameW", path));
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1);
    }
    return winpath::clean(win32::narrow(full));
}

Result<std::string> Win32Os::resolveLinks(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return native.error();
    // No access rights needed: the handle only names the final object.
    const OwnedHandle handle(::CreateFileW(native->c_str(), /*dwDesiredAccess*/ 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           /*lpSecurityAttributes*/ nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile*/ nullptr));
    if (!handle) return std::unexpected(lastError("CreateFileW", path));
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::unexpected(lastError("GetFinalPathNameByHandleW", path));
        if (length < final.size()) {
            final.resize(length);
            break;
        }
        final.resize(length + 1);
    }
    return winpath::clean(withoutDevicePrefix(win32::narrow(final)));
}

}  // namespace tidora::os
