// Cleans one folder through the core's rule execution and prints how long
// it took. Natively the tree is built under the fake C: first:
//   tidora_clean_bench <folders> <files-per-folder>
// On Windows it cleans an existing folder:
//   clean_bench.exe <folder>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clean/rule_execution.h"
#include "files/safe_deletion.h"

#ifdef _WIN32
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"
#else
#include <filesystem>
#include <fstream>

#include "os/fake/fake_os.h"
#endif

namespace {

int run(const tidora::os::Os& os, const std::string& folder) {
    tidora::CleanRule rule;
    rule.handler = tidora::RuleHandler::Filesystem;
    rule.paths = {folder};
    const auto start = std::chrono::steady_clock::now();
    // On the pool the clean's rule execution starts, started inside the timing as there.
    tidora::WalkPool pool;
    const auto outcome = tidora::cleanRulePath(os, os, tidora::UserContentGuard::forSystem(os, os), folder, {folder}, rule, &pool);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("deleted=%lld failed=%lld in_use=%lld seconds=%.3f files_per_second=%.0f\n",
                static_cast<long long>(outcome.counters.processed), static_cast<long long>(outcome.counters.failed),
                static_cast<long long>(outcome.counters.inUse), seconds,
                static_cast<double>(outcome.counters.processed) / seconds);
    return outcome.status ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    tidora::os::Win32Os os;
    return run(os, tidora::os::win32::narrow(argv[1]));
}
#else
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int folders = std::atoi(argv[1]);
    const int perFolder = std::atoi(argv[2]);
    tidora::os::FakeOs os;
    const auto root = *os.hostPath(R"(C:\Tree)");
    for (int d = 0; d < folders; ++d) {
        const auto folder = root / ("group" + std::to_string(d % 10)) / ("folder" + std::to_string(d));
        std::filesystem::create_directories(folder);
        for (int f = 0; f < perFolder; ++f) std::ofstream(folder / ("file" + std::to_string(f) + ".tmp")) << "0123456789";
    }
    return run(os, R"(C:\Tree)");
}
#endif
