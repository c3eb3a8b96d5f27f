// Steam's list of game libraries, read strictly: what Steam writes gives its
// folders; anything else is refused whole with a Turkish reason.
#include "catalog/steam_library_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidora {
namespace {

const std::string kToday = R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"contentid"		"4172378409012345678"
		"totalsize"		"0"
		"apps"
		{
			"228980"		"230060441"
			"730"		"35441236711"
		}
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
		"label"		"Oyunlar \"SSD\""
		"apps"
		{
		}
	}
}
)";

TEST(SteamLibraryList, ReadsWhatSteamWritesAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> folders;
        const char* error = "";
    };
    const Case cases[] = {
        {"today's list", kToday, {R"(C:\Program Files (x86)\Steam)", R"(D:\SteamLibrary)"}},
        {"the older list with the path as the value, a byte order mark and CRLF",
         "\xEF\xBB\xBF\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\t\"1718000000\"\r\n"
         "\t\"ContentStatsID\"\t\t\"-123\"\r\n\t\"1\"\t\t\"E:\\\\Games\\\\Steam\"\r\n}\r\n",
         {R"(E:\Games\Steam)"}},
        {"no library", "\"libraryfolders\" { }", {}},
        {"a word without quotes", R"("libraryfolders" { "0" { path "D:\\X" } })", {},
         "Steam kitaplık listesinde beklenmeyen karakter (26. bayt)"},
        {"a quote left open", "\"libraryfolders\" { \"0\" { \"path\" \"D:\\\\X }\n}", {},
         "Steam kitaplık listesinde kapanmamış tırnak"},
        {"an escape Steam does not write", R"("libraryfolders" { "0" { "path" "D:\x" } })", {},
         "Steam kitaplık listesinde bilinmeyen kaçış dizisi"},
        {"a brace too many", R"("libraryfolders" { "0" { "path" "D:\\X" } } })", {},
         "Steam kitaplık listesinde bölümden sonra fazladan metin var"},
        {"cut short", R"("libraryfolders" { "0" { "path" "D:\\X")", {}, "Steam kitaplık listesi yarıda bitiyor"},
        {"a key without a value", R"("libraryfolders" { "0" })", {}, "Steam kitaplık listesinde değer bekleniyordu"},
        {"a block where a key belongs", R"("libraryfolders" { { } })", {},
         "Steam kitaplık listesinde anahtar bekleniyordu"},
        {"a library without a path", R"("libraryfolders" { "0" { "label" "x" } })", {},
         "Steam kitaplık listesinde yolu olmayan kitaplık: 0"},
        {"a library with two paths", R"("libraryfolders" { "0" { "path" "D:\\X" "PATH" "E:\\Y" } })", {},
         "Steam kitaplık listesinde bir kitaplığın iki yolu var"},
        {"another file", R"("AppState" { "appid" "730" })", {},
         "Steam kitaplık listesi libraryfolders bölümüyle başlamıyor"},
        {"nothing", "", {}, "Steam kitaplık listesi libraryfolders bölümüyle başlamıyor"},
        {"nesting deeper than any list", "\"libraryfolders\" {" + std::string(40, ' ') + [] {
             std::string deep;
             for (int i = 0; i < 20; ++i) deep += "\"k\" { ";
             return deep;
         }(), {}, "Steam kitaplık listesi çok derin iç içe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folders = steamLibraryFolders(c.text);
        if (*c.error != '\0') {
            ASSERT_FALSE(folders);
            EXPECT_EQ(folders.error().text(), c.error);
        } else {
            ASSERT_TRUE(folders) << folders.error().text();
            EXPECT_EQ(*folders, c.folders);
        }
    }
}

}  // namespace
}  // namespace tidora
