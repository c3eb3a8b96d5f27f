// Native benchmark of the eligible-file walk against the fake Os:
//   tidora_walk_bench <folders> <files-per-folder>
// builds the tree under the fake C:, walks it once, and prints the files per
// second and the peak resident memory before and after the walk.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/analysis.h"
#include "os/fake/fake_os.h"

namespace {

long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folders> <files-per-folder>\n", argv[0]);
        return 2;
    }
    const int folders = std::atoi(argv[1]);
    const int filesPerFolder = std::atoi(argv[2]);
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
    tidora::CleanRule rule;
    rule.handler = tidora::RuleHandler::Filesystem;
    const auto start = std::chrono::steady_clock::now();
    const auto scan = tidora::scanRulePathWithContext(os, tidora::CancellationToken(), R"(C:\Tree)", rule);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("root=%s files=%lld bytes=%lld seconds=%.3f files_per_second=%.0f peak_kib_before=%ld peak_kib_after=%ld\n",
                root.c_str(), static_cast<long long>(scan.files), static_cast<long long>(scan.bytes), seconds,
                static_cast<double>(scan.files) / seconds, before, peakKiB());
    std::fflush(stdout);
    // Keep the tree for the du comparison when asked to.
    if (std::getenv("TIDORA_BENCH_PAUSE") != nullptr) std::getchar();
    return scan.status ? 0 : 1;
}
