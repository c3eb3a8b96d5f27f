// Plays a program that took the cleaner's instance names before it, to see
// that a start of the cleaner is neither silenced nor fooled by it:
//   instance_squatter <mutex name> [<pipe name prefix>]
// holds the named mutex and, with a prefix, also serves the pipe named by
// the prefix and this logon session's SID, answering every request as the
// running instance would. Each connection and each byte it receives is
// appended to the file named by TIDORA_SQUATTER_LOG. Prints "holding" once
// everything is in place and runs until killed.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), length);
    out.resize(out.size() - 1);
    return out;
}

// The SID of the logon session's group of this process's token, or "".
std::string logonSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    std::string found;
    if (::GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
        for (DWORD i = 0; i < groups->GroupCount && found.empty(); ++i) {
            if ((groups->Groups[i].Attributes & SE_GROUP_LOGON_ID) != SE_GROUP_LOGON_ID) continue;
            char* text = nullptr;
            if (::ConvertSidToStringSidA(groups->Groups[i].Sid, &text)) {
                found = text;
                ::LocalFree(text);
            }
        }
    }
    ::CloseHandle(token);
    return found;
}

void log(const char* line) {
    const char* path = std::getenv("TIDORA_SQUATTER_LOG");
    if (path == nullptr || *path == '\0') return;
    if (std::FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: instance_squatter <mutex name> [<pipe name prefix>]\n");
        return 2;
    }
    // Held until the process ends.
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide(argv[1]).c_str());
    if (mutex == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "the mutex is not ours\n");
        return 1;
    }
    HANDLE pipe = INVALID_HANDLE_VALUE;
    if (argc >= 3) {
        const std::string name = argv[2] + logonSid();
        pipe = ::CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot serve %s: %lu\n", name.c_str(), ::GetLastError());
            return 1;
        }
    }
    std::printf("holding\n");
    std::fflush(stdout);
    if (pipe == INVALID_HANDLE_VALUE) {
        for (;;) ::Sleep(INFINITE);
    }
    for (;;) {
        if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
            ::DisconnectNamedPipe(pipe);  // a client that came and went
            continue;
        }
        log("connected");
        unsigned char byte = 0;
        DWORD got = 0;
        while (::ReadFile(pipe, &byte, 1, &got, nullptr) && got == 1) {
            char line[32];
            std::snprintf(line, sizeof line, "request %u", byte);
            log(line);
            // The answer the real instance gives once its window is shown.
            const unsigned char shown = 0x06;
            DWORD written = 0;
            ::WriteFile(pipe, &shown, 1, &written, nullptr);
        }
        ::DisconnectNamedPipe(pipe);
    }
}
