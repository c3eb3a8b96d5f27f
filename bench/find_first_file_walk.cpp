// The simplest enumeration a Windows program can do: FindFirstFileW and
// FindNextFileW, recursively, counting files and bytes. Used as the yardstick
// for the cleaner's own walk under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void walk(const std::wstring& folder, long long& files, long long& bytes) {
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            walk(folder + L"\\" + name, files, bytes);
        } else {
            ++files;
            bytes += (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    long long files = 0;
    long long bytes = 0;
    walk(argv[1], files, bytes);
    std::printf("files=%lld bytes=%lld\n", files, bytes);
    return 0;
}
