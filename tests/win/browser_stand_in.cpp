// Stands in for the browser that ZenvoraTidora.exe opens its window with:
// appends its whole command line (UTF-8, one line) to the file named by
// TIDORA_BROWSER_LOG and then waits forever, as an open window would. Only the
// program's job object ends it; a stand-in still running after the program
// has quit means the job did not hold it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, /*lpDefaultChar=*/nullptr,
                                            /*lpUsedDefaultChar=*/nullptr);
    if (bytes <= 1) return {};
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), bytes, nullptr, nullptr);
    converted.resize(static_cast<std::size_t>(bytes) - 1);  // the terminating zero
    return converted;
}

}  // namespace

int wmain() {
    if (const wchar_t* log = ::_wgetenv(L"TIDORA_BROWSER_LOG"); log != nullptr && *log != L'\0') {
        if (std::FILE* file = ::_wfopen(log, L"ab")) {
            std::fprintf(file, "%s\n", utf8(::GetCommandLineW()).c_str());
            std::fclose(file);
        }
    }
    for (;;) ::Sleep(INFINITE);
}
