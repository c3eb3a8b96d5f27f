// The elevated clean for real: named pipes of the Windows API between this
// program (the parent) and ZenvoraTidora.exe started through ShellExecuteExW
// "runas" (the worker). Under Wine every process token is elevated and
// "runas" starts the program without a prompt, so the whole exchange runs;
// the parent's own elevation is not consulted by runElevatedClean.
//
// TIDORA_CLEANER_EXE names the cleaner inside the prefix
// (tests/win/elevation_wine_test.sh copies it there).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "catalog/rules.h"
#include "clean/clean_run.h"
#include "common/command_line.h"
#include "elevation/elevated_pipe.h"
#include "elevation/elevated_worker.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_elevation.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"
#include "records/records_json.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using os::win32::OwnedHandle;

std::string cleanerExecutable() {
    const char* path = std::getenv("TIDORA_CLEANER_EXE");
    return path ? path : "";
}

// The system's processes, except that "the program's own executable" is the
// cleaner: the worker is ZenvoraTidora.exe, not this test program.
class CleanerAsOwnExecutable final : public os::Processes {
public:
    explicit CleanerAsOwnExecutable(const os::Win32Os& os) : os_(os) {}
    os::ProcessOutcome runProcess(std::string_view executable, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout) const override {
        return os_.runProcess(executable, arguments, timeout);
    }
    Result<bool> queryElevation() const override { return os_.queryElevation(); }
    Status startProcess(std::string_view executable, const std::vector<std::string>& arguments,
                        std::string_view workingDirectory, os::ProcessWindow window) const override {
        return os_.startProcess(executable, arguments, workingDirectory, window);
    }
    Status startElevated(std::string_view executable, std::string_view parameters) const override {
        return os_.startElevated(executable, parameters);
    }
    std::uint32_t currentProcessId() const override { return os_.currentProcessId(); }
    Result<std::string> currentExecutablePath() const override { return cleanerExecutable(); }

private:
    const os::Win32Os& os_;
};

CleanResult withoutFreedBytes(CleanResult result) {
    result.freedBytes = 0;
    for (ActionResult& action : result.actions.mutableItems()) action.freedBytes = 0;
    return result;
}

CleanRequest adminRequest() {
    CleanRequest request;
    request.ruleKeys = List<std::string>({"windows_temp"});
    request.allowElevation = true;
    return request;
}

class ElevationWineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(cleanerExecutable().empty()) << "TIDORA_CLEANER_EXE is not set"; }

    // A file in C:\Windows\Temp, older than the rule's 24 hours.
    void plantOldFile(const std::string& name, std::size_t size) {
        const auto windows = os_.windowsDirectory();
        ASSERT_TRUE(windows);
        const std::string folder = *windows + R"(\Temp\zv-elevation)";
        ASSERT_TRUE(os_.createDirectories(folder));
        const std::string path = folder + "\\" + name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        const auto widePath = os::win32::wide(path);
        ASSERT_TRUE(widePath);
        const OwnedHandle file(::CreateFileW(widePath->c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER old{{now.dwLowDateTime, now.dwHighDateTime}};
        old.QuadPart -= 3ULL * 24 * 3600 * 10'000'000;  // three days in 100 ns steps
        const FILETIME stamp{old.LowPart, old.HighPart};
        ASSERT_TRUE(::SetFileTime(file.get(), &stamp, &stamp, &stamp));
    }

    // The same request run in this process, as an elevated cleaner would.
    CleanResult runInProcess(const CleanRequest& request) {
        const auto catalog = buildRules(os_);
        EXPECT_TRUE(catalog) << catalog.error().text();
        const auto rules = selectRulesForCleanRequest(catalog.value_or(std::vector<CleanRule>{}), request);
        EXPECT_TRUE(rules) << rules.error().text();
        return executeClean(os_, rules.value_or(std::vector<CleanRule>{}), request);
    }

    os::Win32Os os_;
    os::Win32Pipes pipes_;
    os::Win32ElevatedLauncher launcher_;
    CleanerAsOwnExecutable processes_{os_};
    ElevationRoles roles_{processes_, os_, pipes_, launcher_};
};

// Wine's tokens carry the logon-session group with the fixed SID S-1-5-5-0-0
// in every process and every session, so under Wine the access list cannot
// tell one logon session from another; only its form is checked here.
TEST_F(ElevationWineTest, LogonSessionGroupGivesThePipesAccessList) {
    const auto descriptor = currentUserPipeSecurityDescriptor(pipes_);
    ASSERT_TRUE(descriptor) << descriptor.error().text();
    std::printf("pipe access list under this prefix: %s\n", descriptor->c_str());
    EXPECT_TRUE(descriptor->starts_with("D:P(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;S-1-5-5-")) << *descriptor;
}

TEST_F(ElevationWineTest, AdministratorStageThroughTheWorkerEqualsTheSameCleanInProcess) {
    // Whatever the prefix had in C:\Windows\Temp goes first, so that both
    // runs below see the same planted files and nothing else.
    (void)runInProcess(adminRequest());  // only the emptying matters
    plantOldFile("old-1.log", 1000);
    plantOldFile("old-2.log", 500);
    const auto elevated = runElevatedClean(roles_, adminRequest());
    ASSERT_TRUE(elevated) << elevated.error().text();
    EXPECT_EQ(elevated->deletedFiles, 2);
    EXPECT_GE(elevated->freedBytes, 1500);
    EXPECT_TRUE(elevated->ok);

    plantOldFile("old-1.log", 1000);
    plantOldFile("old-2.log", 500);
    const CleanResult inProcess = runInProcess(adminRequest());
    EXPECT_EQ(dumpCompact(toJson(withoutFreedBytes(*elevated))), dumpCompact(toJson(withoutFreedBytes(inProcess))));
}

TEST_F(ElevationWineTest, WorkerRefusesAMixedRequestThroughTheRealPipe) {
    plantOldFile("kept.log", 10);
    CleanRequest mixed = adminRequest();
    mixed.restorePoint = false;
    mixed.flushDns = true;
    auto pipe = newElevatedPipeListener(pipes_, os_);
    ASSERT_TRUE(pipe) << pipe.error().text();
    auto worker = launchElevated(launcher_, cleanerExecutable(), {"--elevated-pipe", pipe->name, pipe->token});
    ASSERT_TRUE(worker) << worker.error().text();
    const auto message = exchangeElevatedPipe(*pipe->listener, pipe->token, mixed, (*worker)->processId());
    ASSERT_TRUE(message) << message.error().text();
    EXPECT_EQ(message->error,
              "güvenlik nedeniyle normal kullanıcı ve yönetici hedefleri aynı temizlik işleminde çalıştırılamaz; "
              "hedefleri ayrı ayrı çalıştırın");
    EXPECT_TRUE(waitForProcess(std::move(*worker), 30s));
    EXPECT_TRUE(os_.lstat(*os_.windowsDirectory() + R"(\Temp\zv-elevation\kept.log)"));
}

// Another process of the user read the token from the worker's command line
// and reached the pipe first: it is turned away before its hello is read, and
// the worker, which waited for the busy instance, is served.
TEST_F(ElevationWineTest, ImpostorWithTheRightTokenButAnotherProcessIsRefused) {
    auto pipe = newElevatedPipeListener(pipes_, os_);
    ASSERT_TRUE(pipe) << pipe.error().text();
    auto impostor = pipes_.connectPipe(pipe->name, 5s);
    ASSERT_TRUE(impostor) << impostor.error().text();
    ASSERT_TRUE(writeElevatedJSON(**impostor, toJson(ElevatedPipeHello{pipe->token})));

    auto worker = launchElevated(launcher_, cleanerExecutable(), {"--elevated-pipe", pipe->name, pipe->token});
    ASSERT_TRUE(worker) << worker.error().text();
    EXPECT_NE((*worker)->processId(), ::GetCurrentProcessId());
    const auto message = exchangeElevatedPipe(*pipe->listener, pipe->token, adminRequest(), (*worker)->processId());
    ASSERT_TRUE(message) << message.error().text();
    EXPECT_TRUE(message->error.empty()) << message->error;
    EXPECT_TRUE(message->result.ok);
    EXPECT_TRUE(waitForProcess(std::move(*worker), 30s));

    // The impostor's end was closed without a byte of the request.
    ASSERT_TRUE((*impostor)->setDeadline(std::chrono::steady_clock::now() + 5s));
    const auto read = readElevatedFrame(**impostor);
    EXPECT_FALSE(read) << "the impostor received: " << *read;
}

TEST_F(ElevationWineTest, NobodyCanCreateASecondInstanceOfTheName) {
    auto pipe = newElevatedPipeListener(pipes_, os_);
    ASSERT_TRUE(pipe) << pipe.error().text();
    const auto descriptor = currentUserPipeSecurityDescriptor(pipes_);
    ASSERT_TRUE(descriptor);
    EXPECT_FALSE(pipes_.listenPipe(pipe->name, *descriptor));
    // Not even as a further instance of an existing pipe.
    const auto name = os::win32::wide(pipe->name);
    ASSERT_TRUE(name);
    const OwnedHandle second(::CreateNamedPipeW(name->c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                                PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    EXPECT_FALSE(second) << "a second instance was created";
    // Once the listener is gone, the name is free again.
    pipe->listener.reset();
    EXPECT_TRUE(pipes_.listenPipe(pipe->name, *descriptor));
}

// Started by hand with arguments it refuses, the worker exits with 2 before
// it opens the pipe: a pipe in no-wait mode at the name it was given still
// has had no client at all afterwards.
TEST_F(ElevationWineTest, WorkerStartedByHandWithBadArgumentsExitsTwoWithoutConnecting) {
    const std::string digits32 = "0123456789abcdef0123456789abcdef";
    const std::string token64 = digits32 + digits32;
    const std::string prefix = R"(\\.\pipe\ZenvoraTidora-elevated-)";
    struct Case {
        const char* name;
        std::string pipeName;
        std::string token;
    };
    const Case cases[] = {
        {"31 digits", prefix + digits32.substr(1), token64},
        {"33 digits", prefix + digits32 + "0", token64},
        {"another prefix", R"(\\.\pipe\ZenvoraTidora-other-)" + digits32, token64},
        {"token of 63", prefix + digits32, token64.substr(1)},
        {"token not hexadecimal", prefix + digits32, std::string(64, 'x')},
    };
    {
        // The watch sees a client that came and went.
        const auto pipeName = os::win32::wide(prefix + digits32);
        ASSERT_TRUE(pipeName);
        const OwnedHandle watch(::CreateNamedPipeW(pipeName->c_str(), PIPE_ACCESS_DUPLEX,
                                                   PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr));
        ASSERT_TRUE(watch) << ::GetLastError();
        ASSERT_TRUE(pipes_.connectPipe(prefix + digits32, 5s));  // connects and closes at once
        EXPECT_FALSE(::ConnectNamedPipe(watch.get(), nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pipeName = os::win32::wide(c.pipeName);
        ASSERT_TRUE(pipeName);
        const OwnedHandle watch(::CreateNamedPipeW(pipeName->c_str(), PIPE_ACCESS_DUPLEX,
                                                   PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr));
        ASSERT_TRUE(watch) << ::GetLastError();
        const auto outcome = os_.runProcess(cleanerExecutable(), {"--elevated-pipe", c.pipeName, c.token}, 60s);
        ASSERT_TRUE(outcome.started) << outcome.startError;
        EXPECT_EQ(outcome.exitCode, 2u);
        // No client: still listening. A client that came and went would give
        // ERROR_NO_DATA, one still there ERROR_PIPE_CONNECTED.
        EXPECT_FALSE(::ConnectNamedPipe(watch.get(), nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    }
}

// What an elevated clean adds when there is nothing to clean: the listener,
// the start through "runas", connecting, the exchange and the worker's end.
// Printed, not judged: speed is for benchmarks.
TEST_F(ElevationWineTest, EmptyElevatedCleanTakes) {
    (void)runInProcess(adminRequest());  // empties C:\Windows\Temp: only the emptying matters
    std::vector<double> millis;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = runElevatedClean(roles_, adminRequest());
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(result->deletedFiles, 0);
        millis.push_back(std::chrono::duration<double, std::milli>(took).count());
    }
    std::string line = "empty elevated clean under Wine (ms):";
    for (const double m : millis) line += " " + std::to_string(static_cast<int>(m));
    std::sort(millis.begin(), millis.end());
    line += "; median " + std::to_string(static_cast<int>(millis[millis.size() / 2]));
    std::printf("%s\n", line.c_str());
}

}  // namespace
}  // namespace tidora
