// Stands in for a Windows tool the prefix lacks (powershell.exe, DISM.exe):
// prints its arguments separated by "|" and exits with 0. When
// TIDORA_STAND_IN_LOG names a file, the same line is appended to it, for
// programs that start the tool without reading its output.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? "|" : "") + std::string(argv[i]);
    std::printf("%s", line.c_str());
    if (const char* log = std::getenv("TIDORA_STAND_IN_LOG"); log != nullptr && *log != '\0') {
        if (std::FILE* file = std::fopen(log, "ab")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }
    return 0;
}
