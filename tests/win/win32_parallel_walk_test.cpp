#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "common/json.h"
#include "files/file_walk.h"
#include "files/walk_pool.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"
#include "records/records_json.h"
#include "walk_equivalence.h"

namespace tidora {
namespace {

using testing::expectPoolsMatchTheSequentialWalk;

// Every run of one comparison reads the same instant, so that ages and the
// report's timestamps cannot differ between the sequential and the parallel
// Analyze.
class FixedClock final : public os::Clock {
public:
    explicit FixedClock(os::TimePoint at) : at_(at) {}
    os::TimePoint now() const override { return at_; }
    int utcOffsetSeconds(os::TimePoint) const override { return 0; }

private:
    os::TimePoint at_;
};

constexpr std::int64_t kTicksPerHour = 36000000000LL;

// Writes size bytes and dates the file hoursOld hours back from now.
void plantFile(const std::string& path, std::size_t size, int hoursOld) {
    const os::win32::OwnedHandle file(::CreateFileW(os::win32::wide(path)->c_str(), GENERIC_WRITE, 0,
                                                    /*lpSecurityAttributes*/ nullptr, CREATE_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, /*hTemplateFile*/ nullptr));
    ASSERT_TRUE(file) << path;
    const std::string bytes(size, 'x');
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= static_cast<ULONGLONG>(hoursOld) * kTicksPerHour;
    const FILETIME modified{ticks.LowPart, ticks.HighPart};
    ASSERT_TRUE(::SetFileTime(file.get(), /*lpCreationTime*/ nullptr, /*lpLastAccessTime*/ nullptr, &modified));
}

// A random tree under root: folders up to four deep with random fan-out
// (sometimes a single folder at the top, so that the split goes further
// down), files of random sizes and ages, and names whose byte order differs
// from the order Windows lists them in.
void plantRandomTree(std::mt19937& random, const std::string& root) {
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    struct Pending {
        std::string path;
        int depth;
    };
    ASSERT_TRUE(::CreateDirectoryW(os::win32::wide(root)->c_str(), nullptr)) << root;
    std::vector<Pending> pending{{root, 0}};
    int serial = 0;
    const char* const prefixes[] = {"a", "B", "c", "Z", "_", "ö"};
    while (!pending.empty()) {
        const Pending folder = pending.back();
        pending.pop_back();
        for (int i = pick(0, 6); i > 0; --i) {
            plantFile(folder.path + "\\" + prefixes[pick(0, 5)] + std::to_string(serial++) + ".tmp",
                      static_cast<std::size_t>(pick(0, 3000)), pick(0, 72));
        }
        if (folder.depth == 4) continue;
        const int children = folder.depth == 0 ? (pick(0, 2) == 0 ? 1 : pick(2, 10)) : pick(0, 4);
        for (int i = children; i > 0; --i) {
            const std::string child = folder.path + "\\" + prefixes[pick(0, 5)] + "d" + std::to_string(serial++);
            ASSERT_TRUE(::CreateDirectoryW(os::win32::wide(child)->c_str(), nullptr)) << child;
            pending.push_back({child, folder.depth + 1});
        }
    }
}

// On the real directory reads, the folders read side by side give the
// sequential walk's sums and the sequential Analyze's report to the byte.
// Besides the random trees, the rule names a missing folder, a link (refused
// with a warning; scripts/wine-prefix.sh makes C:\tidora-link) and a folder
// that holds a link to a folder (C:\tidora-clean-target\linked).
TEST(Win32ParallelWalk, MatchesTheSequentialWalkOnRandomTrees) {
    os::Win32Os os;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // A fresh folder for every run of the program in the same prefix.
        std::string base;
        for (int run = 0; base.empty() && run < 1000; ++run) {
            const std::string name = R"(C:\tidora-parallel-)" + std::to_string(seed) + "-" + std::to_string(run);
            if (::CreateDirectoryW(os::win32::wide(name)->c_str(), nullptr)) base = name;
        }
        ASSERT_FALSE(base.empty());
        plantRandomTree(random, base + R"(\one)");
        plantRandomTree(random, base + R"(\two)");
        const CleanRule rule = testing::randomWalkRule({base + R"(\one)", base + R"(\missing)", R"(C:\tidora-link)", base + R"(\two)",
                                        R"(C:\tidora-clean-target)"},
                                       seed % 2 == 0 ? 24 : 0);
        const FixedClock clock(os.now());

        const auto sequential = expectPoolsMatchTheSequentialWalk(
            os, clock, rule, {2u, 3u, 4u}, [&](WalkPool* pool) { return AnalysisSystem(os, clock, os, UserContentGuard::forSystem(os, os), pool); });
        ASSERT_TRUE(sequential);
        EXPECT_GT(sequential->totalFiles, 0);
        EXPECT_FALSE(sequential->warnings.isEmpty());  // the link
    }
}

}  // namespace
}  // namespace tidora
