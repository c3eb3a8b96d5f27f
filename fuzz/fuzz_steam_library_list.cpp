// Any bytes as Steam's list of game libraries (libraryfolders.vdf): the
// reader answers with folders or a Turkish error text, never a crash, and a
// list it reads holds no more folders than the text has quotes for.

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "catalog/steam_library_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto folders = steamLibraryFolders(text);
    if (!folders) {
        if (folders.error().text().empty()) std::abort();
        return 0;
    }
    // Each folder is a quoted value, and each value has two quotes.
    const auto quotes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
    if (folders->size() * 2 > quotes) std::abort();
    return 0;
}
