#pragma once

// The Windows test programs create and delete files, so they refuse to run
// anywhere but in a throwaway Wine prefix made by scripts/wine-prefix.sh:
// that script writes a random token to C:\tidora-throwaway-prefix and hands
// the same token to the test through the environment. A real Windows profile
// has neither.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tidora::testing {

inline bool insideThrowawayPrefix() {
    const char* token = std::getenv("TIDORA_THROWAWAY_TOKEN");
    if (token == nullptr || std::string(token).size() < 32) return false;
    std::ifstream marker("C:\\tidora-throwaway-prefix");
    std::string written;
    std::getline(marker, written);
    return marker.good() || marker.eof() ? written == token : false;
}

// Says why the program ends at once; gives its exit code.
inline int refuseOutsideThrowawayPrefix() {
    std::fprintf(stderr,
                 "refusing to run: these tests create and delete files and run only in a throwaway "
                 "Wine prefix made by scripts/wine-prefix.sh\n");
    return 3;
}

}  // namespace tidora::testing
