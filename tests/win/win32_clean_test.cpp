#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "clean/rule_execution.h"
#include "clean/system_commands.h"
#include "files/safe_deletion.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_os.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;

void writeFile(const std::wstring& path, const std::string& content) {
    const os::win32::OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

bool exists(const wchar_t* path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

CleanRule rule(const std::string& path) {
    CleanRule r;
    r.name = "Test";
    r.handler = RuleHandler::Filesystem;
    r.paths = {path};
    return r;
}

class Win32CleanTest : public ::testing::Test {
protected:
    os::Win32Os os_;
};

TEST_F(Win32CleanTest, DeletesRelativeToFolderHandlesAndSkipsLockedFiles) {
    ::CreateDirectoryW(L"C:\\tidora-clean", nullptr);
    ::CreateDirectoryW(L"C:\\tidora-clean\\sub", nullptr);
    ::CreateDirectoryW(L"C:\\tidora-clean\\sub\\deeper", nullptr);
    writeFile(L"C:\\tidora-clean\\a.tmp", "12345");
    writeFile(L"C:\\tidora-clean\\sub\\deeper\\b.tmp", "123");
    writeFile(L"C:\\tidora-clean\\locked.tmp", "1");
    // Held open without sharing: a sharing violation for everyone else.
    os::win32::OwnedHandle held(::CreateFileW(L"C:\\tidora-clean\\locked.tmp", GENERIC_READ | GENERIC_WRITE, 0,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_TRUE(os_.isFileInUse(R"(C:\tidora-clean\locked.tmp)"));

    const auto outcome = cleanRulePath(os_, os_, R"(C:\tidora-clean)", {R"(C:\tidora-clean)"}, rule(R"(C:\tidora-clean)"));
    held.reset();
    EXPECT_TRUE(outcome.status) << outcome.status.error().text();
    EXPECT_EQ(outcome.counters.processed, 2);
    EXPECT_EQ(outcome.counters.inUse, 1);
    EXPECT_EQ(outcome.counters.failed, 0);
    EXPECT_GE(outcome.counters.freedBytes, 8);
    EXPECT_FALSE(exists(L"C:\\tidora-clean\\a.tmp"));
    EXPECT_FALSE(exists(L"C:\\tidora-clean\\sub"));
    EXPECT_TRUE(exists(L"C:\\tidora-clean\\locked.tmp"));
    EXPECT_FALSE(os_.isFileInUse(R"(C:\tidora-clean\locked.tmp)"));
}

// scripts/wine-prefix.sh links C:\tidora-clean-target\linked to
// C:\tidora-link-target, which holds keep.txt.
TEST_F(Win32CleanTest, DirectoryLinkInsideATargetIsNotFollowed) {
    const auto outcome =
        cleanRulePath(os_, os_, R"(C:\tidora-clean-target)", {R"(C:\tidora-clean-target)"}, rule(R"(C:\tidora-clean-target)"));
    EXPECT_EQ(outcome.counters.processed, 1);  // own.tmp
    EXPECT_TRUE(exists(L"C:\\tidora-link-target\\keep.txt"));
    EXPECT_FALSE(exists(L"C:\\tidora-clean-target\\own.tmp"));
}

// "&" and quotes stay inside their argument and no argument runs as a
// command. (The "%" guard is checked on the command line itself in the
// native tests: Wine's cmd.exe expands %VAR% where Windows' does not.)
TEST_F(Win32CleanTest, CopiesAndRenamesBetweenFolderHandles) {
    ::CreateDirectoryW(L"C:\\tidora-copy-from", nullptr);
    ::CreateDirectoryW(L"C:\\tidora-copy-to", nullptr);
    writeFile(L"C:\\tidora-copy-from\\a.bin", std::string(300000, 'z'));
    writeFile(L"C:\\tidora-copy-from\\b.bin", "bee");
    auto from = os_.openDirectory(R"(C:\tidora-copy-from)");
    auto to = os_.openDirectory(R"(C:\tidora-copy-to)");
    ASSERT_TRUE(from && to);
    const Status copied = (*from)->copyFileTo("a.bin", **to, "copy.bin", os::ExistingTarget::Refuse);
    ASSERT_TRUE(copied) << copied.error().text();
    EXPECT_EQ(os_.readFile(R"(C:\tidora-copy-to\copy.bin)", 1 << 20).value(), std::string(300000, 'z'));
    EXPECT_TRUE(exists(L"C:\\tidora-copy-from\\a.bin"));
    EXPECT_FALSE((*from)->copyFileTo("a.bin", **to, "copy.bin", os::ExistingTarget::Refuse));  // no replacing unless asked
    const Status moved = (*from)->moveFileTo("b.bin", **to, "moved.bin", os::ExistingTarget::Refuse);
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_FALSE(exists(L"C:\\tidora-copy-from\\b.bin"));
    EXPECT_EQ(os_.readFile(R"(C:\tidora-copy-to\moved.bin)", 100).value(), "bee");
    EXPECT_FALSE((*from)->moveFileTo("a.bin", **to, "moved.bin", os::ExistingTarget::Refuse));
}

TEST_F(Win32CleanTest, BatchArgumentsStayArguments) {
    ::CreateDirectoryW(L"C:\\tidora-tools", nullptr);
    writeFile(L"C:\\tidora-tools\\echo args.cmd", "@echo off\r\necho 1=%1\r\necho 2=%2\r\necho 3=%3\r\nexit /b 0\r\n");
    const auto action = runCommandAction(os_, "x", 60s, R"(C:\tidora-tools\echo args.cmd)",
                                         {"plain", R"(a&b"c)", R"(x" & echo INJECTED & ")"});
    EXPECT_TRUE(action.ok) << action.message;
    EXPECT_EQ(action.message, "1=plain\r\n2=\"a&b\"\"c\"\r\n3=\"x\"\" & echo INJECTED & \"\"\"");
}

TEST_F(Win32CleanTest, ProgramsRunHiddenWithTheirExitCode) {
    const auto system = os_.systemDirectory().value();
    auto action = runCommandAction(os_, "x", 60s, system + R"(\cmd.exe)", {"/c", "echo out& echo err 1>&2& exit 3"});
    EXPECT_FALSE(action.ok);
    EXPECT_EQ(action.status, ActionStatus::Failed);
    EXPECT_EQ(action.message, "out\r\nerr");
    action = runCommandAction(os_, "x", 60s, system + R"(\cmd.exe)", {"/c", "exit 0"});
    EXPECT_TRUE(action.ok);
    EXPECT_EQ(action.message, "Komut tamamlandı.");
    EXPECT_EQ(trustedSystemCommand(os_, os_, "cmd.exe").value(), system + R"(\cmd.exe)");
}

TEST_F(Win32CleanTest, ProgramsAreKilledAtTheDeadline) {
    ::CreateDirectoryW(L"C:\\tidora-tools", nullptr);
    writeFile(L"C:\\tidora-tools\\forever.cmd", "@echo off\r\necho started\r\n:again\r\ngoto again\r\n");
    const auto started = std::chrono::steady_clock::now();
    const auto action = runCommandAction(os_, "x", 1s, R"(C:\tidora-tools\forever.cmd)", {});
    EXPECT_FALSE(action.ok);
    EXPECT_EQ(action.message, "Komut zaman aşımına uğradı.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace
}  // namespace tidora
