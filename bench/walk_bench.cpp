// Benchmark of the eligible-file walk of Analyze, timed inside the process.
// Natively, against the fake Os:
//   tidora_walk_bench <folders> <files-per-folder> [threads]
// builds the tree under the fake C:, walks it once on a pool of the given
// size (the analysis's default without), and prints the files per second and
// the peak resident memory before and after the walk. On Windows:
//   walk_bench.exe <folder> <threads>
// walks an existing folder with the Windows API.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/analysis.h"
#include "files/file_walk.h"

#ifdef _WIN32
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"
#else
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "os/fake/fake_os.h"
#endif

namespace {

struct Timed {
    tidora::RuleFilesSum scan;
    double seconds;
};

Timed walk(const tidora::os::Os& os, const std::string& folder, std::size_t threads) {
    tidora::CleanRule rule;
    rule.handler = tidora::RuleHandler::Filesystem;
    tidora::WalkPool pool(threads);
    const auto start = std::chrono::steady_clock::now();
    auto scan = tidora::sumRuleFiles(os, os, tidora::UserContentGuard::forSystem(os, os), folder, rule, {.pool = &pool});
    return {std::move(scan), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    tidora::os::Win32Os os;
    const Timed timed = walk(os, tidora::os::win32::narrow(argv[1]), static_cast<std::size_t>(_wtoi(argv[2])));
    std::printf("files=%lld bytes=%lld seconds=%.3f files_per_second=%.0f\n",
                static_cast<long long>(timed.scan.files), static_cast<long long>(timed.scan.bytes), timed.seconds,
                static_cast<double>(timed.scan.files) / timed.seconds);
    return timed.scan.status ? 0 : 1;
}
#else
namespace {

long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <folders> <files-per-folder> [threads]\n", argv[0]);
        return 2;
    }
    const int folders = std::atoi(argv[1]);
    const int filesPerFolder = std::atoi(argv[2]);
    const std::size_t threads =
        argc == 4 ? static_cast<std::size_t>(std::atoi(argv[3])) : tidora::WalkPool::kDefaultThreads;
    tidora::os::FakeOs os;
    const auto root = *os.hostPath(R"(C:\Tree)");
    // Ten top folders, each with its share of the folders, so the tree has depth.
    for (int d = 0; d < folders; ++d) {
        const auto folder = root / ("group" + std::to_string(d % 10)) / ("folder" + std::to_string(d));
        std::filesystem::create_directories(folder);
        for (int f = 0; f < filesPerFolder; ++f) {
            std::ofstream(folder / ("file" + std::to_string(f) + ".tmp")) << "0123456789";
        }
    }
    const long before = peakKiB();
    const Timed timed = walk(os, R"(C:\Tree)", threads);
    std::printf("root=%s files=%lld bytes=%lld seconds=%.3f files_per_second=%.0f peak_kib_before=%ld peak_kib_after=%ld\n",
                root.c_str(), static_cast<long long>(timed.scan.files), static_cast<long long>(timed.scan.bytes),
                timed.seconds, static_cast<double>(timed.scan.files) / timed.seconds, before, peakKiB());
    std::fflush(stdout);
    // Keep the tree for the du comparison when asked to.
    if (std::getenv("TIDORA_BENCH_PAUSE") != nullptr) std::getchar();
    return timed.scan.status ? 0 : 1;
}
#endif
