// A quarantine clean killed at any instant loses nothing: after a restart and
// a restore every file is back at its path with its content, or was never
// moved. The clean runs in a child process that is killed with SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "kill_points.h"
#include "os/fake/fake_os.h"
#include "service/app_service.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;

constexpr int kFiles = 300;
const std::string kTemp = R"(C:\Users\Test\AppData\Local\Temp)";

std::string fileName(int i) { return "d" + std::to_string(i % 7) + "\\file-" + std::to_string(i) + ".tmp"; }
std::string contentOf(int i) { return "content of file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '#'); }

void plantFiles(os::FakeOs& os) {
    os.createStandardProfile();
    for (int i = 0; i < kFiles; ++i) {
        const auto host = *os.hostPath(kTemp + "\\" + fileName(i));
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << contentOf(i);
        std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - 72h);
    }
}

// The child: a whole quarantine clean, as the page would ask for it.
[[noreturn]] void cleanInChild(const std::filesystem::path& root) {
    os::FakeOs os(root);
    os.createStandardProfile();
    const Logger log(os, [](std::string_view) {});
    App app(os, log);
    app.startup();
    CleanRequest request;
    request.ruleKeys = {"user_temp"};
    request.quarantine = true;
    auto plan = app.PlanClean(request);
    if (!plan) ::_exit(2);
    request.planId = plan->id;
    const auto result = app.Clean(request);
    ::_exit(result && result->ok ? 0 : 3);
}

struct Outcome {
    int restoredJobs = 0;
    int leftoverJobs = 0;
};

// Restart on the same machine, restore every job, then check every file.
Outcome restoreAndCheck(const std::filesystem::path& root) {
    Outcome outcome;
    os::FakeOs os(root);
    os.createStandardProfile();
    const Logger log(os, [](std::string_view) {});
    App app(os, log);
    app.startup();
    for (const QuarantineJob& job : app.GetQuarantineJobs().jobs) {
        const auto restored = app.RestoreQuarantine(job.id);
        if (restored && restored->ok) {
            ++outcome.restoredJobs;
            continue;
        }
        // A restore left unfinished (a manifest that cannot be read, or
        // entries whose files never moved) must leave no file of the user's
        // in the job.
        ++outcome.leftoverJobs;
        const auto files = *os.hostPath(R"(C:\Users\Test\AppData\Local\ZenvoraTidora\quarantine\)" + job.id + R"(\files)");
        EXPECT_TRUE(!std::filesystem::exists(files) || std::filesystem::is_empty(files))
            << job.id << ": " << (restored ? restored->warnings.items().back() : restored.error().text());
    }
    for (int i = 0; i < kFiles; ++i) {
        std::ifstream in(*os.hostPath(kTemp + "\\" + fileName(i)), std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        EXPECT_EQ(read.str(), contentOf(i)) << "file " << i;
    }
    app.shutdown();
    return outcome;
}

TEST(QuarantineKill, NothingIsLostWhenTheCleanerIsKilledAnywhere) {
    const auto base = std::filesystem::temp_directory_path() / ("tidora-kill-" + std::to_string(::getpid()));
    // One uninterrupted run tells how long a clean takes here.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    {
        os::FakeOs os(base);
        plantFiles(os);
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t full = ::fork();
    if (full == 0) cleanInChild(base);
    int status = 0;
    ::waitpid(full, &status, 0);
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    restoreAndCheck(base);

    const int kKillPoints = testing::killPointCount(/*underThreadSanitizer=*/5);
    std::mt19937 random(20261217);
    // Kill points are drawn from the length of the uninterrupted run. On a
    // loaded machine that run may have been slow; every child that finishes
    // before its kill narrows the range, so most points still land inside
    // the clean.
    long long longestDelay = std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 12 / 10;
    int killed = 0;
    int restoredJobs = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        {
            os::FakeOs os(base);
            plantFiles(os);
        }
        const pid_t child = ::fork();
        if (child == 0) cleanInChild(base);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long long>(0, longestDelay)(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            longestDelay = longestDelay * 3 / 4;
        }
        const Outcome outcome = restoreAndCheck(base);
        restoredJobs += outcome.restoredJobs;
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "kill point " << point;
            break;
        }
    }
    std::filesystem::remove_all(base);
    std::printf("kill points: %d, killed before finishing: %d, jobs restored: %d\n", kKillPoints, killed, restoredJobs);
    EXPECT_GT(killed, kKillPoints / 2);
}

}  // namespace
}  // namespace tidora
