#pragma once

#include <string_view>

namespace tidora {

// Unicode simple case folding of one code point (CaseFolding.txt, C and S).
char32_t simpleCaseFold(char32_t codePoint);

// Whether two UTF-8 texts are equal under simple case folding, so that
// "C:\ÇÖP" and "c:\çöp" compare equal. Invalid bytes match only themselves.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace tidora
