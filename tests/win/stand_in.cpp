// Stands in for a Windows tool the prefix lacks (powershell.exe, DISM.exe):
// prints its arguments separated by "|" and exits with 0.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) std::printf("%s%s", i > 1 ? "|" : "", argv[i]);
    return 0;
}
