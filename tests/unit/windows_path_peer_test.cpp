// The lexicon against a widely used standard library's Windows path tests:
// the cleaning, joining, volume-name and absolute-path tables of Go's
// path/filepath, row by row. Where this lexicon answers otherwise on purpose,
// the row carries its own answer and the reason; every other row must agree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/windows_path.h"

namespace tidora::winpath {
namespace {

// Why a row differs from the peer.
constexpr const char* kShareRoot =
    "a share root is spelled with its separator, as C:\\ is, so \\\\host\\share and \\\\host\\share\\ "
    "are one path to the guards";
constexpr const char* kVolumeByPosition =
    "the volume is read by position, as Windows reads a UNC or device root: a \"..\" there is a "
    "name, so such a path stays a share or device path (and absolute) instead of turning rooted";
constexpr const char* kColonAlwaysMarked =
    "a first element holding a colon always gets \".\\\", not only when cleaning changed the path, "
    "so it can never be read as a drive";
constexpr const char* kDriveLetters = "only A-Z and a-z are drive letters; \"2:\" is a relative name";

struct Row {
    const char* input;
    const char* peer;
    const char* ours = nullptr;  // set only where the lexicon differs on purpose
    const char* why = nullptr;
};

std::string withBackslashes(std::string text) {
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

// A difference must say why, and must still be one.
void expectDeliberate(const Row& row) {
    if (row.ours == nullptr) return;
    EXPECT_NE(row.why, nullptr) << row.input;
    EXPECT_STRNE(row.ours, row.peer) << row.input << " is no longer a difference";
}

TEST(WindowsPathPeerTables, Clean) {
    // Rows shared by every system; the peer turns their results' slashes on Windows.
    const Row portable[] = {
        {"abc", "abc"}, {"abc/def", "abc/def"}, {"a/b/c", "a/b/c"}, {".", "."}, {"..", ".."},
        {"../..", "../.."}, {"../../abc", "../../abc"}, {"/abc", "/abc"}, {"/", "/"},
        {"", "."},
        {"abc/", "abc"}, {"abc/def/", "abc/def"}, {"a/b/c/", "a/b/c"}, {"./", "."}, {"../", ".."},
        {"../../", "../.."}, {"/abc/", "/abc"},
        {"abc//def//ghi", "abc/def/ghi"}, {"abc//", "abc"},
        {"abc/./def", "abc/def"}, {"/./abc/def", "/abc/def"}, {"abc/.", "abc"},
        {"abc/def/ghi/../jkl", "abc/def/jkl"}, {"abc/def/../ghi/../jkl", "abc/jkl"}, {"abc/def/..", "abc"},
        {"abc/def/../..", "."}, {"/abc/def/../..", "/"}, {"abc/def/../../..", ".."}, {"/abc/def/../../..", "/"},
        {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"}, {"/../abc", "/abc"}, {"a/../b:/../../c", "../c"},
        {"abc/./../def", "def"}, {"abc//./../def", "def"}, {"abc/../../././../def", "../../def"},
    };
    const Row windows[] = {
        {"c:", "c:."},
        {R"(c:\)", R"(c:\)"},
        {R"(c:\abc)", R"(c:\abc)"},
        {R"(c:abc\..\..\.\.\..\def)", R"(c:..\..\def)"},
        {R"(c:\abc\def\..\..)", R"(c:\)"},
        {R"(c:\..\abc)", R"(c:\abc)"},
        {R"(c:..\abc)", R"(c:..\abc)"},
        {R"(c:\b:\..\..\..\d)", R"(c:\d)"},
        {R"(\)", R"(\)"},
        {"/", R"(\)"},
        {R"(\\i\..\c$)", R"(\c$)", R"(\\i\..\c$)", kVolumeByPosition},
        {R"(\\i\..\i\c$)", R"(\i\c$)", R"(\\i\..\i\c$)", kVolumeByPosition},
        {R"(\\i\..\I\c$)", R"(\I\c$)", R"(\\i\..\I\c$)", kVolumeByPosition},
        {R"(\\..\..\a)", R"(\a)", R"(\\..\..\a)", kVolumeByPosition},
        {"//../../a", R"(\a)", R"(\\..\..\a)", kVolumeByPosition},
        {R"(\\host\share\foo\..\bar)", R"(\\host\share\bar)"},
        {"//host/share/foo/../baz", R"(\\host\share\baz)"},
        {R"(\\host\share\foo\..\..\..\..\bar)", R"(\\host\share\bar)"},
        {R"(\\?\UNC\host\share\foo\..\..\..\..\bar)", R"(\\?\UNC\host\share\bar)"},
        {R"(\??\UNC\host\share\foo\..\..\..\..\bar)", R"(\??\UNC\host\share\bar)"},
        {R"(\\.\C:\a\..\..\..\..\bar)", R"(\\.\C:\bar)"},
        {R"(\\.\C:\\\\a)", R"(\\.\C:\a)"},
        {R"(\\a\b\..\c)", R"(\\a\b\c)"},
        {R"(\\a\b)", R"(\\a\b)", R"(\\a\b\)", kShareRoot},
        {R"(.\c:)", R"(.\c:)"},
        {R"(.\c:\foo)", R"(.\c:\foo)"},
        {R"(.\c:foo)", R"(.\c:foo)"},
        {"//abc", R"(\\abc)"},
        {"///abc", R"(\\\abc)"},
        {"//abc//", R"(\\abc\\)"},
        {R"(\\?\C:\)", R"(\\?\C:\)"},
        {R"(\\?\C:\a)", R"(\\?\C:\a)"},
        {"a/../c:", R"(.\c:)"},
        {R"(a\..\c:)", R"(.\c:)"},
        {"a/../c:/a", R"(.\c:\a)"},
        {"a/../../c:", R"(..\c:)"},
        {"foo:bar", "foo:bar", R"(.\foo:bar)", kColonAlwaysMarked},
        {R"(/a/../??/a)", R"(\.\??\a)"},
    };
    std::vector<Row> rows(std::begin(windows), std::end(windows));
    std::vector<std::string> portableResults;
    portableResults.reserve(std::size(portable));
    for (const Row& row : portable) portableResults.push_back(withBackslashes(row.peer));
    for (std::size_t i = 0; i < std::size(portable); ++i) rows.push_back({portable[i].input, portableResults[i].c_str()});

    for (const Row& row : rows) {
        expectDeliberate(row);
        const std::string expected = row.ours != nullptr ? row.ours : row.peer;
        EXPECT_EQ(clean(row.input), expected) << row.input;
        // The peer checks its results are already clean; so do we, and that the kind held.
        EXPECT_EQ(clean(expected), expected) << expected;
        EXPECT_EQ(pathKind(expected), pathKind(row.input)) << row.input;
    }
}

struct JoinRow {
    std::vector<std::string_view> elements;
    const char* peer;
    const char* ours = nullptr;
    const char* why = nullptr;
};

std::string joinAll(const std::vector<std::string_view>& e) {
    switch (e.size()) {
        case 0: return join({});
        case 1: return join({e[0]});
        case 2: return join({e[0], e[1]});
        case 3: return join({e[0], e[1], e[2]});
        default: return join({e[0], e[1], e[2], e[3]});
    }
}

TEST(WindowsPathPeerTables, Join) {
    const JoinRow rows[] = {
        // Shared by every system, slashes turned as the peer does on Windows.
        {{}, ""}, {{""}, ""}, {{"/"}, R"(\)"}, {{"a"}, "a"},
        {{"a", "b"}, R"(a\b)"}, {{"a", ""}, "a"}, {{"", "b"}, "b"}, {{"/", "a"}, R"(\a)"},
        {{"/", "a/b"}, R"(\a\b)"}, {{"/", ""}, R"(\)"}, {{"/a", "b"}, R"(\a\b)"}, {{"a", "/b"}, R"(a\b)"},
        {{"/a", "/b"}, R"(\a\b)"}, {{"a/", "b"}, R"(a\b)"}, {{"a/", ""}, "a"}, {{"", ""}, ""},
        {{"/", "a", "b"}, R"(\a\b)"},
        // Windows only.
        {{"directory", "file"}, R"(directory\file)"},
        {{R"(C:\Windows\)", "System32"}, R"(C:\Windows\System32)"},
        {{R"(C:\Windows\)", ""}, R"(C:\Windows)"},
        {{R"(C:\)", "Windows"}, R"(C:\Windows)"},
        {{"C:", "a"}, "C:a"},
        {{"C:", R"(a\b)"}, R"(C:a\b)"},
        {{"C:", "a", "b"}, R"(C:a\b)"},
        {{"C:", "", "b"}, "C:b"},
        {{"C:", "", "", "b"}, "C:b"},
        {{"C:", ""}, "C:."},
        {{"C:", "", ""}, "C:."},
        {{"C:", R"(\a)"}, R"(C:\a)"},
        {{"C:", "", R"(\a)"}, R"(C:\a)"},
        {{"C:.", "a"}, "C:a"},
        {{"C:a", "b"}, R"(C:a\b)"},
        {{"C:a", "b", "d"}, R"(C:a\b\d)"},
        {{R"(\\host\share)", "foo"}, R"(\\host\share\foo)"},
        {{R"(\\host\share\foo)"}, R"(\\host\share\foo)"},
        {{"//host/share", "foo/bar"}, R"(\\host\share\foo\bar)"},
        {{R"(\)"}, R"(\)"},
        {{R"(\)", ""}, R"(\)"},
        {{R"(\)", "a"}, R"(\a)"},
        {{R"(\\)", "a"}, R"(\\a)"},
        {{R"(\)", "a", "b"}, R"(\a\b)"},
        {{R"(\\)", "a", "b"}, R"(\\a\b)", R"(\\a\b\)", kShareRoot},
        {{R"(\)", R"(\\a\b)", "c"}, R"(\a\b\c)"},
        {{R"(\\a)", "b", "c"}, R"(\\a\b\c)"},
        {{R"(\\a\)", "b", "c"}, R"(\\a\b\c)"},
        {{"//", "a"}, R"(\\a)"},
        {{R"(a:\b\c)", R"(x\..\y:\..\..\z)"}, R"(a:\b\z)"},
        {{R"(\)", R"(??\a)"}, R"(\.\??\a)"},
    };
    for (const JoinRow& row : rows) {
        std::string shown;
        for (std::string_view e : row.elements) shown += "\"" + std::string(e) + "\" ";
        if (row.ours != nullptr) {
            EXPECT_NE(row.why, nullptr) << shown;
            EXPECT_STRNE(row.ours, row.peer) << shown << "is no longer a difference";
        }
        const std::string expected = row.ours != nullptr ? row.ours : row.peer;
        EXPECT_EQ(joinAll(row.elements), expected) << shown;
        if (!expected.empty()) {
            EXPECT_EQ(clean(expected), expected) << shown;
        }
    }
}

TEST(WindowsPathPeerTables, VolumeName) {
    // The peer returns the volume with its slashes turned; this lexicon returns
    // a view of the input's own spelling, so the rows compare turned slashes.
    const Row rows[] = {
        {"c:/foo/bar", "c:"},
        {"c:", "c:"},
        {R"(c:\)", "c:"},
        {"2:", "2:", "", kDriveLetters},
        {"", ""},
        {R"(\\\host)", R"(\\\host)"},
        {R"(\\\host\)", R"(\\\host)"},
        {R"(\\\host\share)", R"(\\\host)"},
        {R"(\\\host\\share)", R"(\\\host)"},
        {R"(\\host)", R"(\\host)"},
        {"//host", R"(\\host)"},
        {R"(\\host\)", R"(\\host\)"},
        {"//host/", R"(\\host\)"},
        {R"(\\host\share)", R"(\\host\share)"},
        {"//host/share", R"(\\host\share)"},
        {R"(\\host\share\)", R"(\\host\share)"},
        {"//host/share/", R"(\\host\share)"},
        {R"(\\host\share\foo)", R"(\\host\share)"},
        {"//host/share/foo", R"(\\host\share)"},
        {R"(\\host\share\\foo\\\bar\\\\baz)", R"(\\host\share)"},
        {"//host/share//foo///bar////baz", R"(\\host\share)"},
        {R"(\\host\share\foo\..\bar)", R"(\\host\share)"},
        {"//host/share/foo/../bar", R"(\\host\share)"},
        {R"(\\..\..\a)", "", R"(\\..\..)", kVolumeByPosition},
        {"//../../a", "", R"(\\..\..)", kVolumeByPosition},
        {R"(\\i\..\c$)", "", R"(\\i\..)", kVolumeByPosition},
        {"//./UNC/../share", "", R"(\\.\UNC\..\share)", kVolumeByPosition},
        {"//?/../x", "", R"(\\?\..)", kVolumeByPosition},
        {"//./../x", "", R"(\\.\..)", kVolumeByPosition},
        {"//.../share", R"(\\...\share)"},
        {"//host/...", R"(\\host\...)"},
        {"//?/..x", R"(\\?\..x)"},
        {"//.", R"(\\.)"},
        {"//./", R"(\\.\)"},
        {"//./NUL", R"(\\.\NUL)"},
        {"//?", R"(\\?)"},
        {"//?/", R"(\\?\)"},
        {"//?/NUL", R"(\\?\NUL)"},
        {R"(/??)", R"(\??)"},
        {R"(/??/)", R"(\??\)"},
        {R"(/??/NUL)", R"(\??\NUL)"},
        {"//./a/b", R"(\\.\a)"},
        {"//./C:", R"(\\.\C:)"},
        {"//./C:/", R"(\\.\C:)"},
        {"//./C:/a/b/c", R"(\\.\C:)"},
        {"//./UNC/host/share/a/b/c", R"(\\.\UNC\host\share)"},
        {"//?/UNC/host/share/a/b/c", R"(\\?\UNC\host\share)"},
        {R"(/??/UNC/host/share/a/b/c)", R"(\??\UNC\host\share)"},
        {"//./UNC/host", R"(\\.\UNC\host)"},
        {R"(//./UNC/host\)", R"(\\.\UNC\host\)"},
        {"//./UNC", R"(\\.\UNC)"},
        {"//./UNC/", R"(\\.\UNC\)"},
        {R"(\\?\x)", R"(\\?\x)"},
        {R"(\??\x)", R"(\??\x)"},
    };
    for (const Row& row : rows) {
        expectDeliberate(row);
        EXPECT_EQ(withBackslashes(std::string(volumeName(row.input))), row.ours != nullptr ? row.ours : row.peer)
            << row.input;
    }
}

TEST(WindowsPathPeerTables, IsAbsolute) {
    struct AbsRow {
        const char* path;
        bool peer;
        const char* why = nullptr;  // set where the lexicon answers the opposite on purpose
    };
    std::vector<AbsRow> rows = {
        {R"(C:\)", true},
        {R"(c\)", false},
        {"c::", false},
        {"c:", false},
        {"/", false},
        {R"(\)", false},
        {R"(\Windows)", false},
        {R"(c:a\b)", false},
        {R"(c:\a\b)", true},
        {"c:/a/b", true},
        {R"(\\host\share)", true},
        {R"(\\host\share\)", true},
        {R"(\\host\share\foo)", true},
        {"//host/share/foo/bar", true},
        {R"(\\..\..\a)", false, kVolumeByPosition},
        {"//../../a", false, kVolumeByPosition},
        {R"(\\i\..\c$)", false, kVolumeByPosition},
        {"//?/../x", false, kVolumeByPosition},
        {"//./../x", false, kVolumeByPosition},
        {R"(\\?\a\b\c)", true},
        {R"(\??\a\b\c)", true},
    };
    // The portable rows: never absolute without a volume, as on other systems behind "c:".
    const std::pair<const char*, bool> portable[] = {
        {"", false}, {"/", true}, {"/usr/bin/gcc", true}, {"..", false},
        {"/a/../bb", true}, {".", false}, {"./", false}, {"lala", false},
    };
    std::vector<std::string> prefixed;
    prefixed.reserve(std::size(portable));
    for (const auto& [path, absolute] : portable) {
        rows.push_back({path, false});
        prefixed.push_back(std::string("c:") + path);
        rows.push_back({prefixed.back().c_str(), absolute});
    }
    for (const AbsRow& row : rows) {
        const bool expected = row.why != nullptr ? !row.peer : row.peer;
        EXPECT_EQ(isAbsolute(row.path), expected) << row.path;
    }
}

}  // namespace
}  // namespace tidora::winpath
