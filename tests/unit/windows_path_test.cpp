#include "common/windows_path.h"

#include <gtest/gtest.h>

namespace tidora::winpath {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(WindowsPath, CleanFollowsTheLexicalRules) {
    const Case cases[] = {
        {"", "."},
        {"C:", "C:."},
        {R"(C:\)", R"(C:\)"},
        {"C:/", R"(C:\)"},
        {R"(C:\\\)", R"(C:\)"},
        {R"(C:\a\b\)", R"(C:\a\b)"},
        {"c:/users//a/./b/../c", R"(c:\users\a\c)"},
        {R"(C:\a\..\..)", R"(C:\)"},
        {R"(C:\a/b\\c/)", R"(C:\a\b\c)"},
        {R"(C:a\..\..)", "C:.."},
        {R"(\\host\share)", R"(\\host\share\)"},
        {R"(\\host\share\)", R"(\\host\share\)"},
        {R"(\\?\C:)", R"(\\?\C:)"},
        {"//host/share/x/../y", R"(\\host\share\y)"},
        {R"(\\host\share\..)", R"(\\host\share\)"},
        {R"(a\..\..\b)", R"(..\b)"},
        {R"(..cache)", "..cache"},
        {R"(C:\Users\A\..cache\)", R"(C:\Users\A\..cache)"},
        {R"(\a\..\..\b)", R"(\b)"},
        {R"(.\x\.)", "x"},
        {"1:b", R"(.\1:b)"},  // not a drive letter, so it must not become one
        {R"(\\?\C:\a\..\b)", R"(\\?\C:\b)"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean(c.input), c.expected) << c.input;
}

TEST(WindowsPath, VolumeNames) {
    const Case cases[] = {
        {R"(C:\x)", "C:"},
        {"d:", "d:"},
        {R"(\\host\share\x)", R"(\\host\share)"},
        {"//host/share/x", "//host/share"},
        {R"(\\host)", R"(\\host)"},
        {R"(\\?\C:\x)", R"(\\?\C:)"},
        {R"(\\.\UNC\h\s\x)", R"(\\.\UNC\h\s)"},
        {R"(\x)", ""},
        {"x", ""},
        {"1:x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(volumeName(c.input), c.expected) << c.input;
}

TEST(WindowsPath, IsAbsolute) {
    const std::pair<const char*, bool> cases[] = {
        {R"(C:\)", true},         {"C:/x", true},    {"C:", false},       {"C:a", false},
        {R"(\a)", false},         {"/a", false},     {"a", false},        {"", false},
        {R"(\\h\s)", true},       {R"(\\h\s\x)", true}, {R"(\\?\C:\a)", true},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(isAbsolute(path), expected) << path;
}

TEST(WindowsPath, Join) {
    EXPECT_EQ(join({R"(C:\)", "a"}), R"(C:\a)");
    EXPECT_EQ(join({"C:", "a"}), "C:a");
    EXPECT_EQ(join({"a", "", "b"}), R"(a\b)");
    EXPECT_EQ(join({R"(C:\x\)", R"(\y)"}), R"(C:\x\y)");
    EXPECT_EQ(join({R"(C:\Users\A)", "..", "B"}), R"(C:\Users\B)");
    EXPECT_EQ(join({"", ""}), "");
    EXPECT_EQ(join({"", "a"}), "a");
    // Separators after a root are not doubled into a UNC prefix.
    EXPECT_EQ(join({R"(\)", R"(\host\share)"}), R"(\host\share)");
}

TEST(WindowsPath, CleanAndJoinKeepTheKindOfPath) {
    // Each result must be clean already and of the input's kind.
    const Case cleaned[] = {
        {R"(\a\..\??\b)", R"(\.\??\b)"},          // rooted stays rooted, not a device path
        {R"(\a\..\??)", R"(\.\??)"},
        {R"(/a/../??/C:/Windows)", R"(\.\??\C:\Windows)"},
        {R"(\.\??\b)", R"(\.\??\b)"},
        {R"(\a\..\???\b)", R"(\???\b)"},            // "???" is no device prefix
        {R"(\??\a)", R"(\??\a)"},                  // a device volume alone gains nothing
        {R"(\\?\)", R"(\\?\)"},
        {R"(\\)", R"(\\)"},                      // no host, no share root
        {R"(\\a)", R"(\\a)"},
        {R"(\\a\)", R"(\\a\)"},
        {R"(\\\a)", R"(\\\a)"},
        {R"(\\?\UNC\h\s\..\..\x)", R"(\\?\UNC\h\s\x)"},  // the share stays in the volume
        {R"(a\..\C:\x)", R"(.\C:\x)"},
    };
    for (const auto& c : cleaned) {
        EXPECT_EQ(clean(c.input), c.expected) << c.input;
        EXPECT_EQ(clean(c.expected), c.expected) << c.expected;
        EXPECT_EQ(pathKind(c.expected), pathKind(c.input)) << c.input;
    }

    EXPECT_EQ(join({R"(\)", R"(??\a)"}), R"(\.\??\a)");
    EXPECT_EQ(join({"/", "", R"(\??)"}), R"(\.\??)");
    EXPECT_EQ(join({R"(\\)", "a"}), R"(\\a)");
    // After a bare "\\" a host "." or "?" would spell a device prefix.
    EXPECT_EQ(join({R"(\\)", "?", "x"}), R"(\\\?\x)");
    EXPECT_EQ(join({R"(\\)", ".", "x"}), R"(\\\.\x)");
    EXPECT_EQ(pathKind(join({R"(\\)", "?", "x"})), PathKind::Share);
}

TEST(WindowsPath, PathKinds) {
    const std::pair<const char*, PathKind> cases[] = {
        {"", PathKind::Relative},          {"a", PathKind::Relative},
        {R"(.\c:)", PathKind::Relative},    {"1:x", PathKind::Relative},
        {R"(\a)", PathKind::Rooted},        {"/", PathKind::Rooted},
        {R"(\.\??\a)", PathKind::Rooted},  {R"(\???\a)", PathKind::Rooted},
        {"C:", PathKind::Drive},           {R"(c:\x)", PathKind::Drive},
        {R"(\\h\s)", PathKind::Share},      {"//h", PathKind::Share},
        {R"(\\)", PathKind::Share},         {R"(\\?\C:\x)", PathKind::Device},
        {R"(\\.\pipe\x)", PathKind::Device}, {R"(\??\C:)", PathKind::Device},
        {"//?/C:", PathKind::Device},       {R"(\/.)", PathKind::Device},
        {"\\\\\x0e\\x", PathKind::Share},  // only letters fold: 0x0E is no "."
        {"\\\\\x1f\\x", PathKind::Share},  // nor is 0x1F a "?"
        {R"(\\.\unc\h\s)", PathKind::Device},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(pathKind(path), kind) << path;
}

TEST(WindowsPath, LeadsToDevicePath) {
    const std::pair<const char*, bool> cases[] = {
        {R"(\??\C:\Windows)", true},
        {R"(\\?\C:\Windows)", true},
        {R"(\\.\C:\Windows)", true},
        {R"(\\.\pipe\x)", true},
        {"//?/C:/Windows", true},
        {R"(\x\..\??\C:\Windows)", true},
        {R"(\.\??\C:\Windows)", true},
        {R"(/x/../??)", true},
        {R"(\??x\C:)", false},
        {R"(\x\??\C:\Windows)", false},
        {R"(x\..\??\C:\Windows)", false},  // relative: made absolute below the current folder
        {R"(C:\x\..\??\C:\Windows)", false},
        {R"(\\host\share\..\??\C:)", false},
        {R"(C:\Windows)", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(leadsToDevicePath(path), expected) << path;
}

TEST(WindowsPath, BaseDirExtension) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // path, base, dir, extension
        {R"(C:\a\b.txt)", "b.txt", R"(C:\a)", ".txt"},
        {R"(C:\a\b\)", "b", R"(C:\a\b)", ""},
        {R"(C:\a)", "a", R"(C:\)", ""},
        {R"(C:\)", R"(\)", R"(C:\)", ""},
        {"", ".", ".", ""},
        {"b", "b", ".", ""},
        {R"(\\h\s\x)", "x", R"(\\h\s\)", ""},
        {R"(C:\a.b\c)", "c", R"(C:\a.b)", ""},
        {R"(C:\x\.cache)", ".cache", R"(C:\x)", ".cache"},
        {"archive.tar.gz", "archive.tar.gz", ".", ".gz"},
    };
    for (const auto& [path, b, d, e] : cases) {
        EXPECT_EQ(base(path), b) << path;
        EXPECT_EQ(dir(path), d) << path;
        EXPECT_EQ(extension(path), e) << path;
    }
}

TEST(WindowsPath, Relative) {
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {R"(C:\Users\A)", R"(C:\Users\A\b)", "b"},
        {R"(C:\Users\A)", R"(c:\users\a)", "."},
        {R"(C:\Users\A)", R"(C:\Users\AB)", R"(..\AB)"},
        {R"(C:\a\b)", R"(C:\c)", R"(..\..\c)"},
        {R"(C:\)", R"(D:\x)", std::nullopt},
        {R"(C:\a)", "b", std::nullopt},
        {R"(\\h\s)", R"(\\h\s\x)", "x"},
        {R"(\\h\s\x)", R"(\\H\S\X\y)", "y"},
        {R"(\\h\s)", R"(\\h\t\x)", std::nullopt},
        {"a", R"(a\b\c)", R"(b\c)"},
        {"..", "a", std::nullopt},
    };
    for (const auto& [from, to, expected] : cases) EXPECT_EQ(relative(from, to), expected) << from << " -> " << to;
}

TEST(WindowsPath, SamePathIgnoresCaseAndSpelling) {
    EXPECT_TRUE(samePath(R"(C:\Users\A\)", "c:/users/a"));
    EXPECT_TRUE(samePath(R"(C:\ÇÖP)", R"(c:\çöp)"));
    EXPECT_TRUE(samePath(R"(C:\ΣΟΦΙΑ)", R"(c:\σοφια)"));
    EXPECT_TRUE(samePath(R"(C:\a\b\..)", R"(C:\a\.)"));
    EXPECT_FALSE(samePath(R"(C:\a)", R"(C:\b)"));
    EXPECT_FALSE(samePath(R"(C:\a)", R"(D:\a)"));
    EXPECT_FALSE(samePath(R"(C:\a)", R"(C:\a\b)"));
    // Turkish dotted capital I has no simple folding to plain i.
    EXPECT_FALSE(samePath(R"(C:\İ)", R"(C:\i)"));
}

TEST(WindowsPath, IsWithinPath) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        // path, root, within
        {R"(C:\Users\A)", R"(C:\Users\A)", true},
        {"c:/users/a/", R"(C:\Users\A)", true},
        {R"(C:\Users\A\Desktop)", R"(C:\Users\a)", true},
        {R"(C:\Users\AB)", R"(C:\Users\A)", false},
        {R"(D:\x)", R"(C:\)", false},
        {R"(C:\x)", R"(C:\)", true},
        {R"(C:\Users\A\..cache)", R"(C:\Users\A)", true},
        {R"(C:\Users\A\..\B)", R"(C:\Users\A)", false},
        {R"(C:\Users\A\x\..\..\B)", R"(C:\Users\A)", false},
        {R"(C:\ÇÖP\x)", R"(c:\çöp)", true},
        {"C:", R"(C:\)", false},  // drive-relative is not below the root
        {"relative", R"(C:\)", false},
        {R"(C:\a)", "", false},
        {R"(\\host\share\dir)", R"(\\host\share)", true},
        {R"(\\host\share)", R"(\\host\share\)", true},
        {R"(\\host\other\dir)", R"(\\host\share)", false},
        {R"(C:\a\b)", R"(C:\a\b\c)", false},
    };
    for (const auto& [path, root, expected] : cases) {
        EXPECT_EQ(isWithinPath(path, root), expected) << path << " within " << root;
    }
}

}  // namespace
}  // namespace tidora::winpath
