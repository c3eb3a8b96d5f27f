// Process entry of ZenvoraTidora.exe.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cleaner/entry.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace {

// Reads the standard input handle line by line; works for pipes, files and
// consoles alike, also in a program without a console of its own.
class HandleLineReader {
public:
    // `handle` is borrowed: the process's standard input, never closed here.
    explicit HandleLineReader(HANDLE handle) : handle_(handle) {}

    std::optional<std::string> next() {
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            if (finished_) {
                if (pending_.empty()) return std::nullopt;
                return std::exchange(pending_, {});
            }
            char buffer[64 * 1024];
            DWORD read = 0;
            if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE ||
                !::ReadFile(handle_, buffer, sizeof buffer, &read, nullptr) || read == 0) {
                finished_ = true;
                continue;
            }
            pending_.append(buffer, read);
        }
    }

private:
    HANDLE handle_;
    std::string pending_;
    bool finished_ = false;
};

// `handle` is borrowed: a standard handle of the process.
void writeLine(HANDLE handle, std::string_view text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    std::string line(text);
    line += '\n';
    DWORD written = 0;
    for (std::size_t offset = 0; offset < line.size(); offset += written) {
        if (!::WriteFile(handle, line.data() + offset, static_cast<DWORD>(line.size() - offset), &written, nullptr) ||
            written == 0) {
            return;
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(tidora::os::win32::narrow(argv[i]));

    HandleLineReader input(::GetStdHandle(STD_INPUT_HANDLE));
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    const tidora::ProcessStreams streams{
        [&input] { return input.next(); },
        [output](std::string_view line) { writeLine(output, line); },
        [error](std::string_view line) { writeLine(error, line); },
    };
    tidora::os::Win32Os os;
    return tidora::runCleaner(args, os, streams);
}
