#include <windows.h>

#include <gtest/gtest.h>

#include "cleaner/ids.h"
#include "cleaner/platform_paths.h"
#include "common/windows_path.h"
#include "os/win32/win32_os.h"

namespace tidora {
namespace {

class Win32OsTest : public ::testing::Test {
protected:
    os::Win32Os os_;
};

TEST_F(Win32OsTest, KnownFoldersResolveAndValidate) {
    const auto paths = resolvePlatformPaths(os_);
    ASSERT_TRUE(paths) << paths.error().text();
    for (const std::string* path : {&paths->userProfile, &paths->localAppData, &paths->localLowAppData,
                                    &paths->roamingAppData, &paths->programData, &paths->windowsDir,
                                    &paths->system32Dir}) {
        EXPECT_TRUE(winpath::isAbsolute(*path)) << *path;
        EXPECT_EQ(winpath::clean(*path), *path);
        const auto info = os_.stat(*path);
        ASSERT_TRUE(info) << *path;
        EXPECT_TRUE(info->isDirectory()) << *path;
    }
    EXPECT_TRUE(winpath::isWithinPath(paths->localAppData, paths->userProfile));
    EXPECT_TRUE(winpath::samePath(paths->system32Dir, winpath::join({paths->windowsDir, "system32"})));
    EXPECT_EQ(applicationStateRoot(os_).value(), winpath::join({paths->roamingAppData, "ZenvoraTidora"}));
    EXPECT_EQ(containingTrustedUserStateRoot(os_, winpath::join({paths->localLowAppData, "x"})),
              paths->localLowAppData);
    EXPECT_EQ(containingTrustedLegacyRoot(os_, paths->localAppData), paths->userProfile);
}

TEST_F(Win32OsTest, MissingPathsCountAsReparsePoints) {
    EXPECT_TRUE(isReparsePoint(os_, R"(C:\tidora-does-not-exist\x)"));
    EXPECT_TRUE(isReparsePoint(os_, std::string("C:\\windows\0x", 12)));
    EXPECT_FALSE(isReparsePoint(os_, R"(C:\windows)"));
}

// scripts/wine-prefix.sh makes C:\tidora-link-target and, from the Linux
// side, a directory symlink C:\tidora-link pointing at it.
TEST_F(Win32OsTest, LinuxDirectorySymlinkIsAReparsePoint) {
    EXPECT_TRUE(isReparsePoint(os_, R"(C:\tidora-link)"));
    EXPECT_FALSE(isReparsePoint(os_, R"(C:\tidora-link-target)"));
    const auto link = os_.lstat(R"(C:\tidora-link)");
    ASSERT_TRUE(link) << link.error().text();
    EXPECT_TRUE(link->hasReparseAttribute());
    const auto followed = os_.stat(R"(C:\tidora-link)");
    ASSERT_TRUE(followed) << followed.error().text();
    EXPECT_TRUE(followed->isDirectory());
}

TEST_F(Win32OsTest, DescribesFilesWithAndWithoutLongPaths) {
    std::string folder = R"(C:\tidora-files)";
    ASSERT_TRUE(::CreateDirectoryW(L"C:\\tidora-files", nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    // A path longer than MAX_PATH goes through the \\?\ form.
    std::wstring wideFolder = L"\\\\?\\C:\\tidora-files";
    for (int i = 0; i < 6; ++i) {
        const std::string element(50, static_cast<char>('a' + i));
        folder += "\\" + element;
        wideFolder += L"\\" + std::wstring(element.begin(), element.end());
        ASSERT_TRUE(::CreateDirectoryW(wideFolder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const std::wstring wideFile = wideFolder + L"\\çöp.txt";
    const HANDLE file = ::CreateFileW(wideFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "12345", 5, &written, nullptr));
    ::CloseHandle(file);

    const std::string filePath = folder + "\\çöp.txt";
    ASSERT_GT(filePath.size(), 260u);
    const auto info = os_.lstat(filePath);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->size, 5);
    EXPECT_FALSE(info->isDirectory());
    EXPECT_FALSE(info->hasReparseAttribute());
    const auto age = os_.now() - info->modified;
    EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5));
    EXPECT_EQ(os_.stat(filePath)->size, 5);

    const auto missing = os_.lstat(R"(C:\tidora-files\missing.txt)");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text().empty());
}

TEST_F(Win32OsTest, RandomClockAndEnvironment) {
    const std::string first = newID(os_, os_, "plan");
    const std::string second = newID(os_, os_, "plan");
    EXPECT_EQ(first.size(), 37u);
    EXPECT_NE(first, second);
    const int offset = os_.utcOffsetSeconds(os_.now());
    EXPECT_LE(std::abs(offset), 14 * 3600);
    EXPECT_TRUE(os_.environmentVariable("PATH").has_value());
    EXPECT_EQ(os_.environmentVariable("PaTh"), os_.environmentVariable("PATH"));
    EXPECT_FALSE(os_.environmentVariable("TIDORA_SURELY_NOT_SET_X").has_value());
}

}  // namespace
}  // namespace tidora
