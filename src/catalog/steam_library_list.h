#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// Steam's list of its game libraries (steamapps\libraryfolders.vdf), in
// Valve's key-value text: quoted keys, each followed by a quoted value or a
// braced block of more of them, under one "libraryfolders" block.
//   "libraryfolders" { "0" { "path" "C:\\Program Files (x86)\\Steam" ... }
//                      "1" { "path" "D:\\SteamLibrary" ... } }
// Older Steam wrote the path as the numbered key's value ("1" "D:\\Games").
// Read strictly: anything else in the text (an unquoted word, a stray
// brace, an unknown escape, text after the block) refuses the whole list.
namespace tidora {

// Nesting deeper than this is no list Steam writes.
inline constexpr int kMaxSteamListDepth = 16;

// The library folders the list names, in its order, as written; a Turkish
// error for a text that is not such a list.
Result<std::vector<std::string>> steamLibraryFolders(std::string_view text);

}  // namespace tidora
