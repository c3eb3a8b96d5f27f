#include <gtest/gtest.h>

#include "fake_tree.h"
#include "installguard/installguard.h"

namespace tidora {
namespace {

using testing::FakeMachine;

class InstallGuardTest : public ::testing::Test {
protected:
    InstallGuardTest() {
        testing::setUserEnvironment(os, R"(C:\Users\kullanici)");
        os.setEnvironmentVariable("TMP", "");
    }
    FakeMachine machine;
    os::FakeOs& os = machine.os;
};

TEST_F(InstallGuardTest, InstallFolderRules) {
    machine.file(R"(C:\Users\kullanici\notes.txt)", 3);
    const struct {
        const char* dir;
        const char* error;  // "" when accepted
    } cases[] = {
        {R"(C:\)", R"(disk kök dizinine kurulum yapılamaz: C:\)"},
        {"c:/", R"(disk kök dizinine kurulum yapılamaz: c:\)"},
        {R"(D:\)", R"(disk kök dizinine kurulum yapılamaz: D:\)"},
        {R"(\\server\share)", R"(disk kök dizinine kurulum yapılamaz: \\server\share\)"},
        {"   ", "kurulum klasörü boş"},
        {R"(C:\Program Files)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Program Files)"},
        {R"(C:\Program Files\)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Program Files)"},
        {R"(C:\Program Files\Zenvora\Zenvora Tidora)", ""},
        {R"(C:\Users\kullanici)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Users\kullanici)"},
        {R"(C:\Users\kullanici\Desktop)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Users\kullanici\Desktop)"},
        {R"(C:\USERS\KULLANICI\DOWNLOADS)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\USERS\KULLANICI\DOWNLOADS)"},
        {R"(C:\Users)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Users)"},
        {R"(C:\Users\kullanici\Desktop\Tools)", ""},
        {R"(C:\Users\kullanici\AppData\Local\Temp\x)", ""},
        {R"(C:\Users\kullanici\AppData\Local\Temp)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Users\kullanici\AppData\Local\Temp)"},
        {R"(C:\Windows)", R"(Windows sistem klasörlerine kurulum yapılamaz: C:\Windows)"},
        {R"(C:\Windows\System32\x)", R"(Windows sistem klasörlerine kurulum yapılamaz: C:\Windows\System32\x)"},
        {R"(c:\windows\temp)", R"(Windows sistem klasörlerine kurulum yapılamaz: c:\windows\temp)"},
        {R"(C:\WindowsApps)", ""},
        {R"(C:\Users\kullanici\notes.txt)", R"(kurulum yolu bir klasör değil: C:\Users\kullanici\notes.txt)"},
        {R"(C:\Users\kullanici\yeni\..\Apps\.\Tidora)", ""},
        {R"(C:\Users\kullanici\x\..)", R"(bu klasöre doğrudan kurulum güvenli değil: C:\Users\kullanici)"},
    };
    for (const auto& c : cases) {
        const auto result = installguard::validateInstallDir(os, os, c.dir);
        if (*c.error == '\0') {
            EXPECT_TRUE(result) << c.dir << ": " << result.error().text();
        } else {
            ASSERT_FALSE(result) << c.dir;
            EXPECT_EQ(result.error().text(), c.error) << c.dir;
        }
    }
}

TEST_F(InstallGuardTest, DevicePathsAreRefusedBeforeAnyBlockedFolderIsCompared) {
    // Each names C:\Windows to CreateFileW, or would after a careless cleaning,
    // yet is spelled apart from every blocked folder.
    const struct {
        const char* dir;
        const char* error;
    } cases[] = {
        {R"(\??\C:\Windows)", R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: \??\C:\Windows)"},
        {R"(\\?\C:\Windows)", R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: \\?\C:\Windows)"},
        {R"(\x\..\??\C:\Windows)", R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: \x\..\??\C:\Windows)"},
        {R"(  //./C:/Users/kullanici/Apps )", R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: //./C:/Users/kullanici/Apps)"},
        {R"(\\?\C:\)", R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: \\?\C:\)"},
    };
    for (const auto& c : cases) {
        const auto result = installguard::validateInstallDir(os, os, c.dir);
        ASSERT_FALSE(result) << c.dir;
        EXPECT_EQ(result.error().text(), c.error) << c.dir;
    }
    // Made absolute against a device current folder, a relative folder is one too.
    os.setCurrentDirectory(R"(\\?\C:\Users\kullanici)");
    const auto relative = installguard::validateInstallDir(os, os, "Apps");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().text(), R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: \\?\C:\Users\kullanici\Apps)");
}

TEST_F(InstallGuardTest, SafeTargetRefusesPackagePathsThatNameADevice) {
    const std::string root = R"(C:\Users\kullanici\Apps\Tidora)";
    for (const char* rel : {R"(\??\C:\Windows\x.dll)", R"(\\?\C:\Windows\x.dll)", R"(\x\..\??\C:\Windows\x.dll)",
                            R"(/x/../??/C:/Windows/x.dll)", R"(\\.\pipe\x)"}) {
        const auto target = installguard::safeTarget(os, root, rel);
        ASSERT_FALSE(target) << rel << " -> " << *target;
        EXPECT_EQ(target.error().text(), "geçersiz paket yolu: " + std::string(rel));
    }
    // "??" below the install folder names no device.
    EXPECT_EQ(installguard::safeTarget(os, root, R"(x\??\y)").value_or(""), root + R"(\x\??\y)");
}

TEST_F(InstallGuardTest, RelativeFolderIsMadeAbsoluteAgainstTheCurrentFolder) {
    os.setCurrentDirectory(R"(C:\Program Files)");
    const auto result = installguard::validateInstallDir(os, os, "..");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), R"(disk kök dizinine kurulum yapılamaz: C:\)");
    EXPECT_TRUE(installguard::validateInstallDir(os, os, "Zenvora"));
}

TEST_F(InstallGuardTest, EmptyVariablesShrinkTheBlockedLists) {
    const auto exact = installguard::blockedExactDirs(os);
    EXPECT_EQ(exact, (std::vector<std::string>{
                         R"(C:\Program Files)", R"(C:\Program Files (x86))", R"(C:\ProgramData)",
                         R"(C:\Users\kullanici)", R"(C:\Users\kullanici\AppData\Local\Temp)",
                         R"(C:\Users\kullanici\Desktop)", R"(C:\Users\kullanici\Documents)",
                         R"(C:\Users\kullanici\Downloads)", R"(C:\Users)"}));
    os.setEnvironmentVariable("USERPROFILE", "");
    os.setEnvironmentVariable("WINDIR", "");
    EXPECT_EQ(installguard::blockedExactDirs(os).size(), exact.size() - 4);
    EXPECT_EQ(installguard::blockedTrees(os), (std::vector<std::string>{R"(C:\Windows)"}));
    EXPECT_TRUE(installguard::validateInstallDir(os, os, R"(C:\Users\kullanici)"));
}

TEST_F(InstallGuardTest, SafeTargetKeepsPackagePathsInside) {
    const std::string root = R"(C:\Users\kullanici\Apps\Tidora)";
    const struct {
        const char* rel;
        const char* target;  // "" when refused
        const char* error;
    } cases[] = {
        {"ZenvoraTidora.exe", R"(C:\Users\kullanici\Apps\Tidora\ZenvoraTidora.exe)", ""},
        {"bin/tools/x.dll", R"(C:\Users\kullanici\Apps\Tidora\bin\tools\x.dll)", ""},
        {"a/../b.exe", R"(C:\Users\kullanici\Apps\Tidora\b.exe)", ""},
        {R"(\x.exe)", R"(C:\Users\kullanici\Apps\Tidora\x.exe)", ""},
        {"../x", "", "geçersiz paket yolu: ../x"},
        {R"(..\x)", "", R"(geçersiz paket yolu: ..\x)"},
        {"..", "", "geçersiz paket yolu: .."},
        {"", "", "geçersiz paket yolu: "},
        {".", "", "geçersiz paket yolu: ."},
        {R"(C:\x)", "", R"(geçersiz paket yolu: C:\x)"},
        {R"(\\server\share\x)", "", R"(geçersiz paket yolu: \\server\share\x)"},
        {"a/../../b", "", "geçersiz paket yolu: a/../../b"},
    };
    for (const auto& c : cases) {
        const auto target = installguard::safeTarget(os, root, c.rel);
        if (*c.target != '\0') {
            ASSERT_TRUE(target) << c.rel << ": " << target.error().text();
            EXPECT_EQ(*target, c.target);
        } else {
            ASSERT_FALSE(target) << c.rel;
            EXPECT_EQ(target.error().text(), c.error);
        }
    }
}

TEST_F(InstallGuardTest, ContainmentComparesWholeElements) {
    EXPECT_FALSE(installguard::sameOrInside(os, R"(C:\WindowsApps)", R"(C:\Windows)"));
    EXPECT_TRUE(installguard::sameOrInside(os, R"(c:\windows\x)", R"(C:\Windows)"));
    EXPECT_FALSE(installguard::sameOrInside(os, R"(D:\Windows\x)", R"(C:\Windows)"));
    EXPECT_FALSE(installguard::samePath(os, R"(C:\x)", "  "));
    EXPECT_TRUE(installguard::isVolumeRoot(os, "C:/"));
    EXPECT_FALSE(installguard::isVolumeRoot(os, R"(C:\x)"));
    EXPECT_FALSE(installguard::isVolumeRoot(os, R"(relative\x)"));
}

TEST_F(InstallGuardTest, TargetParentMustNotLeadOutsideThroughALink) {
    const std::string root = R"(C:\Users\kullanici\Apps\Tidora)";
    machine.folder(root);
    machine.folder(R"(C:\Elsewhere)");
    machine.link(root + R"(\plugins)", R"(C:\Elsewhere)");
    const auto escaped = installguard::validateTargetParent(os, root, root + R"(\plugins\x.dll)");
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().text(), R"(hedef klasör kurulum alanının dışına yönleniyor: C:\Users\kullanici\Apps\Tidora\plugins)");
    EXPECT_TRUE(installguard::validateTargetParent(os, root, root + R"(\x.exe)"));

    // The install folder itself reached through a link is fine.
    machine.link(R"(C:\Users\kullanici\Kisayol)", root);
    EXPECT_TRUE(installguard::validateTargetParent(os, R"(C:\Users\kullanici\Kisayol)",
                                                   R"(C:\Users\kullanici\Kisayol\x.exe)"));
}

}  // namespace
}  // namespace tidora
