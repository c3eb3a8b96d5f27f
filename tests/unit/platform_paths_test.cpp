#include "catalog/platform_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/fake/fake_os.h"
#include "os/reparse_point.h"

namespace tidora {
namespace {

using os::KnownFolder;

class PlatformPathsTest : public ::testing::Test {
protected:
    void SetUp() override { os_.createStandardProfile(); }

    std::filesystem::path host(std::string_view path) { return *os_.hostPath(path); }

    os::FakeOs os_;
};

TEST_F(PlatformPathsTest, ResolvesTheSevenFolders) {
    const auto paths = resolvePlatformPaths(os_, os_);
    ASSERT_TRUE(paths) << paths.error().text();
    EXPECT_EQ(paths->userProfile, R"(C:\Users\Test)");
    EXPECT_EQ(paths->localAppData, R"(C:\Users\Test\AppData\Local)");
    EXPECT_EQ(paths->localLowAppData, R"(C:\Users\Test\AppData\LocalLow)");
    EXPECT_EQ(paths->roamingAppData, R"(C:\Users\Test\AppData\Roaming)");
    EXPECT_EQ(paths->programData, R"(C:\ProgramData)");
    EXPECT_EQ(paths->windowsDir, R"(C:\Windows)");
    EXPECT_EQ(paths->system32Dir, R"(C:\Windows\System32)");
}

TEST_F(PlatformPathsTest, CleansWhatTheShellReturns) {
    os_.setKnownFolder(KnownFolder::RoamingAppData, std::string(" C:/Users/Test/AppData//Roaming/ \t"));
    const auto paths = resolvePlatformPaths(os_, os_);
    ASSERT_TRUE(paths) << paths.error().text();
    EXPECT_EQ(paths->roamingAppData, R"(C:\Users\Test\AppData\Roaming)");
}

TEST_F(PlatformPathsTest, EachFailureNamesTheFolder) {
    struct Case {
        KnownFolder folder;
        Result<std::string> answer;
        std::string message;
    };
    const Case cases[] = {
        {KnownFolder::Profile, std::string(R"(Users\Test)"), "Kullanıcı profili için güvenilir mutlak yol alınamadı"},
        {KnownFolder::LocalAppData, std::string("  "), "Local AppData için güvenilir mutlak yol alınamadı"},
        {KnownFolder::LocalAppData, std::string("C:"), "Local AppData için güvenilir mutlak yol alınamadı"},
        {KnownFolder::LocalAppData, std::string(R"(\Users\Test)"), "Local AppData için güvenilir mutlak yol alınamadı"},
        {KnownFolder::LocalAppDataLow, std::string(R"(C:\Users\Test\file.txt)"), "LocalLow AppData yolu bir klasör değil"},
        {KnownFolder::RoamingAppData, std::string(R"(C:\Missing)"),
         "Roaming AppData yolu doğrulanamadı: No such file or directory"},
        {KnownFolder::ProgramData, fail("Access is denied."),
         "ProgramData Windows Known Folder API ile alınamadı: Access is denied."},
    };
    for (const auto& c : cases) {
        os::FakeOs os;
        os.createStandardProfile();
        std::ofstream(*os.hostPath(R"(C:\Users\Test\file.txt)")) << "x";
        os.setKnownFolder(c.folder, c.answer);
        const auto paths = resolvePlatformPaths(os, os);
        ASSERT_FALSE(paths);
        EXPECT_EQ(paths.error().text(), c.message);
        // Without the platform paths nothing is trusted.
        EXPECT_TRUE(trustedUserStateRoots(os, os).empty());
        EXPECT_TRUE(trustedLegacyRoots(os, os).empty());
        EXPECT_EQ(containingTrustedLegacyRoot(os, os, R"(C:\Users\Test\AppData\Local\x)"), "");
    }
}

TEST_F(PlatformPathsTest, SystemDirectoryFailures) {
    os_.setWindowsDirectory(fail("boom"));
    EXPECT_EQ(resolvePlatformPaths(os_, os_).error().text(), "Windows klasörü güvenilir API ile alınamadı: boom");
    os_.setWindowsDirectory(std::string(R"(C:\Windows)"));
    os_.setSystemDirectory(fail("boom"));
    EXPECT_EQ(resolvePlatformPaths(os_, os_).error().text(), "System32 klasörü güvenilir API ile alınamadı: boom");
    os_.setSystemDirectory(std::string("System32"));
    EXPECT_EQ(resolvePlatformPaths(os_, os_).error().text(), "System32 için güvenilir mutlak yol alınamadı");
}

TEST_F(PlatformPathsTest, StateRoots) {
    EXPECT_EQ(applicationStateRoot(os_, os_).value(), R"(C:\Users\Test\AppData\Roaming\ZenvoraTidora)");
    EXPECT_EQ(localApplicationStateRoot(os_, os_).value(), R"(C:\Users\Test\AppData\Local\ZenvoraTidora)");
    os_.setKnownFolder(KnownFolder::Profile, fail("gone"));
    EXPECT_EQ(applicationStateRoot(os_, os_).error().text(), "Kullanıcı profili Windows Known Folder API ile alınamadı: gone");
    EXPECT_EQ(localApplicationStateRoot(os_, os_).error().text(),
              "Kullanıcı profili Windows Known Folder API ile alınamadı: gone");
}

TEST_F(PlatformPathsTest, TrustedRootListsInOrder) {
    EXPECT_EQ(trustedUserStateRoots(os_, os_),
              (std::vector<std::string>{R"(C:\Users\Test\AppData\Local)", R"(C:\Users\Test\AppData\LocalLow)",
                                        R"(C:\Users\Test\AppData\Roaming)"}));
    EXPECT_EQ(trustedLegacyRoots(os_, os_),
              (std::vector<std::string>{R"(C:\Users\Test\AppData\Local)", R"(C:\Users\Test\AppData\LocalLow)",
                                        R"(C:\Users\Test\AppData\Roaming)", R"(C:\Users\Test)", R"(C:\ProgramData)",
                                        R"(C:\Windows)"}));
}

TEST_F(PlatformPathsTest, ContainingRootIsTheLongestStrictlyAbove) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // path, user-state root, legacy root
        {R"(C:\Users\Test\AppData\LocalLow\Vendor\x)", R"(C:\Users\Test\AppData\LocalLow)",
         R"(C:\Users\Test\AppData\LocalLow)"},
        {R"(c:\users\test\appdata\local\Temp)", R"(C:\Users\Test\AppData\Local)", R"(C:\Users\Test\AppData\Local)"},
        {R"(C:\Users\Test\AppData\Local)", "", R"(C:\Users\Test)"},
        {R"(C:\Users\Test\AppData\Local\)", "", R"(C:\Users\Test)"},
        {R"(C:\Users\Test\Documents)", "", R"(C:\Users\Test)"},
        {R"(C:\Windows\Temp)", "", R"(C:\Windows)"},
        {R"(C:\Users\Test\AppData\Local\..\..\..\Other)", "", ""},
        {R"(D:\Users\Test\AppData\Local\x)", "", ""},
        {R"(C:\Users\TestOther\AppData)", "", ""},
    };
    for (const auto& [path, userState, legacy] : cases) {
        EXPECT_EQ(containingTrustedUserStateRoot(os_, os_, path), userState) << path;
        EXPECT_EQ(containingTrustedLegacyRoot(os_, os_, path), legacy) << path;
    }
}

TEST(ContainingRoot, EqualLengthKeepsTheEarlierRoot) {
    EXPECT_EQ(containingRoot({R"(C:\aa)", R"(C:\AA)"}, R"(C:\aa\x)"), R"(C:\aa)");
    EXPECT_EQ(containingRoot({"", R"(C:/a/)"}, R"(C:\a\x)"), R"(C:\a)");
}

TEST_F(PlatformPathsTest, ReparsePointsErrTowardsLinks) {
    std::filesystem::create_directories(host(R"(C:\Data\real)"));
    std::filesystem::create_directory_symlink(host(R"(C:\Data\real)"), host(R"(C:\Data\link)"));
    std::ofstream(host(R"(C:\Data\file.txt)")) << "x";

    EXPECT_FALSE(isReparsePoint(os_, R"(C:\Data\real)"));
    EXPECT_FALSE(isReparsePoint(os_, R"(C:\Data\file.txt)"));
    EXPECT_TRUE(isReparsePoint(os_, R"(C:\Data\link)"));
    EXPECT_TRUE(isReparsePoint(os_, R"(C:\Data\missing)"));
    EXPECT_TRUE(isReparsePoint(os_, std::string("C:\\Data\\real\0x", 14)));

    // Information taken without following links decides on its own.
    os::FileInfo junction;
    junction.attributes = os::kAttributeDirectory | os::kAttributeReparsePoint;
    junction.reparseTag = os::kReparseTagMountPoint;
    EXPECT_TRUE(isReparsePoint(os_, R"(C:\Data\real)", &junction));
    const auto plain = os_.lstat(R"(C:\Data\real)");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(isReparsePoint(os_, R"(C:\Data\real)", &*plain));
    const auto link = os_.lstat(R"(C:\Data\link)");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isLink());
}

TEST_F(PlatformPathsTest, ValidationFollowsLinksToADirectory) {
    std::filesystem::create_directories(host(R"(C:\Real)"));
    std::filesystem::create_directory_symlink(host(R"(C:\Real)"), host(R"(C:\Link)"));
    EXPECT_EQ(validateTrustedDirectory(os_, "X", R"(C:\Link\)").value(), R"(C:\Link)");
}

}  // namespace
}  // namespace tidora
