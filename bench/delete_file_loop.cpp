// The plainest deletion a Windows program can do: FindFirstFileW over the
// tree, DeleteFileW for every file, RemoveDirectoryW on the way out.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

long long removeTree(const std::wstring& folder) {
    long long deleted = 0;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            deleted += removeTree(path);
            ::RemoveDirectoryW(path.c_str());
        } else if (::DeleteFileW(path.c_str())) {
            ++deleted;
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return deleted;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const auto start = std::chrono::steady_clock::now();
    const long long deleted = removeTree(argv[1]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("deleted=%lld seconds=%.3f files_per_second=%.0f\n", deleted, seconds, deleted / seconds);
    return 0;
}
