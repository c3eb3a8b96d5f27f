// Holds of a file between processes: an open that shares only reading, made
// to delete the file when it closes, which the system does for a process
// that ends without closing it.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "os/win32/owned_handle.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace tidora::os {
namespace {

using win32::lastError;
using win32::OwnedHandle;

constexpr DWORD kMaxNoteBytes = 256;

class Win32HeldFile final : public HeldFile {
public:
    explicit Win32HeldFile(OwnedHandle file) : file_(std::move(file)) {}

private:
    OwnedHandle file_;  // its closing deletes the file
};

}  // namespace

Result<std::unique_ptr<HeldFile>> Win32Os::holdFile(std::string_view path, std::string_view note) const {
    // A link is refused before the open: under Wine an open of a link
    // reaches its target, which the close would then delete.
    if (const auto there = lstat(path); there && (there->hasReparseAttribute() || there->isDirectory())) {
        return std::unexpected(win32::systemError(ERROR_CANT_ACCESS_FILE, {}, path));
    }
    const auto native = win32::apiPath(path);
    if (!native) return native.error();
    // Others may only read the note; any other open, a second hold above
    // all, meets a sharing violation while this handle lives.
    OwnedHandle file(::CreateFileW(native->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                   /*lpSecurityAttributes*/ nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                   /*hTemplateFile*/ nullptr));
    if (!file) return std::unexpected(lastError("CreateFileW", path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(lastError("GetFileInformationByHandle", path));
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return std::unexpected(win32::systemError(ERROR_CANT_ACCESS_FILE, {}, path));
    }
    // The note only helps those refused: a hold stands without it.
    if (::SetEndOfFile(file.get())) {
        DWORD wrote = 0;
        (void)::WriteFile(file.get(), note.data(), static_cast<DWORD>(std::min<std::size_t>(note.size(), kMaxNoteBytes)),
                          &wrote, /*lpOverlapped*/ nullptr);
    }
    return std::make_unique<Win32HeldFile>(std::move(file));
}

Result<std::string> Win32Os::heldFileNote(std::string_view path) const {
    const auto native = win32::apiPath(path);
    if (!native) return native.error();
    OwnedHandle file(::CreateFileW(native->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   /*lpSecurityAttributes*/ nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, /*hTemplateFile*/ nullptr));
    if (!file) return std::unexpected(lastError("CreateFileW", path));
    std::string note(kMaxNoteBytes, '\0');
    DWORD got = 0;
    if (!::ReadFile(file.get(), note.data(), kMaxNoteBytes, &got, /*lpOverlapped*/ nullptr)) {
        return std::unexpected(lastError("ReadFile", path));
    }
    note.resize(got);
    return note;
}

}  // namespace tidora::os
