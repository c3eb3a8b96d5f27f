// The AppData building blocks' speed (not a test).
//
//   appdata_bench scan <folder>      the analysis walk and the AppData folder
//                                    scan over the same tree, alternately,
//                                    three times each: files per second
//   appdata_bench evidence           (Windows) the installed-software
//                                    evidence and the running set, timed
//
// Natively the scan tree is built under the fake C: first:
//   tidora_appdata_bench scan <folders> <files-per-folder>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/analysis.h"
#include "appdata/folder_scan.h"
#include "appdata/installed_evidence.h"

#ifdef _WIN32
#include "os/win32/win32_installed_software.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"
#else
#include <filesystem>
#include <fstream>

#include "os/fake/fake_os.h"
#endif

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int compareScans(const tidora::os::Os& os, const std::string& folder) {
    tidora::CleanRule rule;
    rule.handler = tidora::RuleHandler::Filesystem;
    double bestWalk = 0;
    double bestScan = 0;
    long long files = 0;
    bool complete = true;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        const auto walked = tidora::scanRulePathWithContext(os, os, tidora::CancellationToken(), folder, rule);
        const double walkRate = static_cast<double>(walked.files) / secondsSince(start);
        start = std::chrono::steady_clock::now();
        const auto scanned = tidora::scanAppDataInventoryPathUntilContext(os, os, tidora::CancellationToken(), folder, {});
        const double scanRate = static_cast<double>(scanned.fileCount) / secondsSince(start);
        if (scanned.complete && walked.files != scanned.fileCount) {
            std::fprintf(stderr, "the two walks counted %lld and %lld files\n", static_cast<long long>(walked.files),
                         static_cast<long long>(scanned.fileCount));
            return 1;
        }
        files = scanned.fileCount;
        complete = complete && scanned.complete;
        bestWalk = std::max(bestWalk, walkRate);
        bestScan = std::max(bestScan, scanRate);
    }
    std::printf("files=%lld analysis_walk_files_per_second=%.0f appdata_scan_files_per_second=%.0f ratio=%.2f "
                "scan_complete=%d\n",
                files, bestWalk, bestScan, bestScan / bestWalk, complete ? 1 : 0);
    return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    tidora::os::Win32Os os;
    const std::string mode = argc > 1 ? tidora::os::win32::narrow(argv[1]) : "";
    if (mode == "scan" && argc == 3) return compareScans(os, tidora::os::win32::narrow(argv[2]));
    if (mode != "evidence") {
        std::fprintf(stderr, "usage: appdata_bench scan <folder> | evidence\n");
        return 2;
    }
    tidora::os::Win32RegistryKeys registry;
    tidora::os::Win32WindowsInstaller installer;
    tidora::os::Win32CommandCapture commands;
    tidora::os::Win32RunningProcesses processes;
    const tidora::EvidenceSources sources{os, registry, installer, commands};
    auto start = std::chrono::steady_clock::now();
    const auto evidence = tidora::platformInstalledSoftwareEvidenceWithContext(sources, tidora::CancellationToken());
    const double evidenceSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    const auto running = tidora::platformRunningApplicationNames(processes);
    const double runningSeconds = secondsSince(start);
    const auto images = processes.runningImageNames();
    std::printf("evidence_records=%zu warnings=%zu evidence_seconds=%.3f processes=%zu running_names=%zu "
                "running_seconds=%.3f\n",
                evidence.evidence.size(), evidence.warnings.size(), evidenceSeconds, images ? images->size() : 0,
                running ? running->size() : 0, runningSeconds);
    for (const auto& warning : evidence.warnings) std::printf("warning: %s\n", warning.c_str());
    return 0;
}
#else
int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "scan") {
        std::fprintf(stderr, "usage: %s scan <folders> <files-per-folder>\n", argv[0]);
        return 2;
    }
    const int folders = std::atoi(argv[2]);
    const int filesPerFolder = std::atoi(argv[3]);
    tidora::os::FakeOs os;
    const auto root = *os.hostPath(R"(C:\Tree)");
    for (int d = 0; d < folders; ++d) {
        const auto folder = root / ("group" + std::to_string(d % 10)) / ("folder" + std::to_string(d));
        std::filesystem::create_directories(folder);
        for (int f = 0; f < filesPerFolder; ++f) std::ofstream(folder / ("file" + std::to_string(f) + ".tmp")) << "0123456789";
    }
    return compareScans(os, R"(C:\Tree)");
}
#endif
