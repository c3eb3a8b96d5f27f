#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidora::utf {

// Marks a byte that does not start a valid UTF-8 sequence. Such bytes decode
// to kInvalidBase + byte, outside the Unicode range, so they compare only to
// themselves.
inline constexpr char32_t kInvalidBase = 0x110000;

// Decodes the code point at text[pos] and advances pos past it.
char32_t decodeNext(std::string_view text, std::size_t& pos);

void appendUtf8(std::string& out, char32_t codePoint);

// UTF-16 for the Windows API. Invalid UTF-8 has no UTF-16 form: nullopt.
std::optional<std::u16string> toUtf16(std::string_view utf8);

// Lone surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

bool isValid(std::string_view utf8);

}  // namespace tidora::utf
