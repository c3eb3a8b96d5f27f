#pragma once

#include <string>
#include <string_view>

namespace tidora {

// The plain Unicode lower-case mapping of one code point (UnicodeData.txt,
// simple mapping), with no locale rules: U+0130 (dotted capital I) becomes
// a plain "i", never "i" followed by a combining dot.
char32_t simpleLowerCase(char32_t codePoint);

// Whether the code point is a letter (categories Lu, Ll, Lt, Lm, Lo) or a
// decimal digit (Nd) of any script.
bool isLetterOrDecimalDigit(char32_t codePoint);

// simpleLowerCase over a UTF-8 text; bytes that are not UTF-8 stay as they are.
std::string lowerCaseText(std::string_view text);

}  // namespace tidora
