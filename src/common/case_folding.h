#pragma once

#include <string>
#include <string_view>

namespace tidora {

// Unicode simple case folding of one code point (CaseFolding.txt, C and S).
char32_t simpleCaseFold(char32_t codePoint);

// Whether two UTF-8 texts are equal under simple case folding, so that
// "C:\ÇÖP" and "c:\çöp" compare equal. Invalid bytes match only themselves.
bool equalFold(std::string_view a, std::string_view b);

// The text with every code point folded: a key under which texts that differ
// only in letter case collide.
std::string foldCase(std::string_view text);

}  // namespace tidora
