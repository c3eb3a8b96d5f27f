// Plain file access: positioned reads, streamed writes, and path resolution.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "common/windows_path.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

using win32::lastError;

class Win32File {
public:
    explicit Win32File(HANDLE handle) : handle_(handle) {}
    ~Win32File() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

class Win32ReadableFile final : public ReadableFile {
public:
    Win32ReadableFile(std::unique_ptr<Win32File> file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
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
            if (!::ReadFile(file_->get(), out.data() + done, chunk, &got, &at)) {
                if (::GetLastError() == ERROR_HANDLE_EOF) return fail("unexpected EOF");
                return std::unexpected(lastError());
            }
            if (got == 0) return fail("unexpected EOF");
            done += got;
        }
        return {};
    }

private:
    std::unique_ptr<Win32File> file_;
    std::uint64_t size_;
};

class Win32WritableFile final : public WritableFile {
public:
    explicit Win32WritableFile(std::unique_ptr<Win32File> file) : file_(std::move(file)) {}
    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(file_->get(), bytes.data(), chunk, &wrote, nullptr)) return std::unexpected(lastError());
        return static_cast<std::size_t>(wrote);
    }

private:
    std::unique_ptr<Win32File> file_;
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
    if (!native) return std::unexpected(native.error());
    if (!::RemoveDirectoryW(native->c_str())) return std::unexpected(lastError());
    return {};
}

Result<std::unique_ptr<ReadableFile>> Win32Os::openForRead(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return std::unexpected(native.error());
    auto file = std::make_unique<Win32File>(::CreateFileW(native->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file->valid()) return std::unexpected(lastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file->get(), &size)) return std::unexpected(lastError());
    return std::make_unique<Win32ReadableFile>(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

Result<std::unique_ptr<WritableFile>> Win32Os::openForWrite(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return std::unexpected(native.error());
    // OPEN_ALWAYS and then truncating keeps the file's own attributes, where
    // CREATE_ALWAYS would refuse a hidden file.
    auto file = std::make_unique<Win32File>(::CreateFileW(native->c_str(), GENERIC_READ | GENERIC_WRITE,
                                                          FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file->valid()) return std::unexpected(lastError());
    if (!::SetEndOfFile(file->get())) return std::unexpected(lastError());
    return std::make_unique<Win32WritableFile>(std::move(file));
}

Result<std::string> Win32Os::absolutePath(std::string_view path) const {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(win32::systemError(ERROR_INVALID_NAME));
    const auto text = win32::wide(path);
    if (!text) return std::unexpected(text.error());
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(text->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return std::unexpected(lastError());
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
    if (!native) return std::unexpected(native.error());
    // No access rights needed: the handle only names the final object.
    Win32File handle(::CreateFileW(native->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return std::unexpected(lastError());
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::unexpected(lastError());
        if (length < final.size()) {
            final.resize(length);
            break;
        }
        final.resize(length + 1);
    }
    return winpath::clean(withoutDevicePrefix(win32::narrow(final)));
}

}  // namespace tidora::os
